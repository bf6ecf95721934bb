// Moving a window without a system frame from its page's drag area, and the
// guards that every move or resize with the pointer shares.
//
// The shell owns the gesture. Press, motion and release reach the view's
// widget here, in order, before the page sees them; the page only tells the
// shell where its drag area lies (see desktop_shell.js). A press there that
// moves the pointer past the threshold asks the window manager to move the
// window, from the motion event itself. Relaying the press through the page
// instead reached the shell after the button could already be up, and a move
// asked for after the release follows the pointer until the next click.
//
// The window manager takes the pointer only when it handles the request, so
// even a request made from the motion event can come after the release: with
// a press, a move and a release in one burst, openbox left the window on the
// pointer five times in five. Two guards close that gap, measured to hold
// each on its own: the button's state is read from the display server just
// before asking, and a release that still reaches the program after asking
// (the window manager never took it) cancels the request. A resize from the
// window's edges has the same gap and takes the same guards.
#include "window_shell/gtk/backend.h"

// After the shell's headers: Xlib's macros (None, Status) would rename their words.
#include <gdk/gdkx.h>

namespace fwh::shell::gtk {

namespace {

// _NET_WM_MOVERESIZE's action that ends a move or resize the program asked for.
constexpr long MOVERESIZE_CANCEL = 11;
constexpr long SOURCE_APPLICATION = 1;  // the request comes from an application, not a pager

GdkDevice* pointer_of(GtkWidget* widget) {
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget));
    return seat ? gdk_seat_get_pointer(seat) : nullptr;
}

// Asks the display server, not the events seen so far: they lag behind it.
bool primary_button_held(GtkWidget* widget) {
    GdkWindow* window = gtk_widget_get_window(widget);
    GdkDevice* pointer = pointer_of(widget);
    if (!window || !pointer) return false;
    GdkModifierType mask{};
    gdk_window_get_device_position(window, pointer, nullptr, nullptr, &mask);
    return (mask & GDK_BUTTON1_MASK) != 0;
}

void cancel_pointer_drag(WindowRecord& window) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window.window));
    if (!gdk || !GDK_IS_X11_WINDOW(gdk)) return;
    GdkDisplay* display = gdk_window_get_display(gdk);
    Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = GDK_WINDOW_XID(gdk);
    message.xclient.message_type = gdk_x11_get_xatom_by_name_for_display(display, "_NET_WM_MOVERESIZE");
    message.xclient.format = 32;
    message.xclient.data.l[2] = MOVERESIZE_CANCEL;
    message.xclient.data.l[4] = SOURCE_APPLICATION;
    XSendEvent(xdisplay, GDK_WINDOW_XID(gdk_screen_get_root_window(gdk_window_get_screen(gdk))), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &message);
    XFlush(xdisplay);
}

// The pointer's root position in the view's own coordinates.
bool view_point(GtkWidget* view, double x_root, double y_root, double& x, double& y) {
    GtkWidget* toplevel = gtk_widget_get_toplevel(view);
    GdkWindow* window = gtk_widget_get_window(toplevel);
    int left = 0, top = 0, offset_x = 0, offset_y = 0;
    if (!window || !gtk_widget_translate_coordinates(view, toplevel, 0, 0, &offset_x, &offset_y)) return false;
    gdk_window_get_origin(window, &left, &top);
    x = x_root - left - offset_x;
    y = y_root - top - offset_y;
    return true;
}

}  // namespace

void begin_pointer_drag(WindowRecord& window, std::optional<GdkWindowEdge> edge, double x_root, double y_root,
                        guint32 time) {
    if (!primary_button_held(GTK_WIDGET(window.window))) return;
    int x = static_cast<int>(x_root), y = static_cast<int>(y_root);
    if (edge)
        gtk_window_begin_resize_drag(window.window, *edge, 1, x, y, time);
    else
        gtk_window_begin_move_drag(window.window, 1, x, y, time);
    window.pointer_drag_requested = true;
}

void pointer_pressed(WindowRecord& window) { window.pointer_drag_requested = false; }

void pointer_released(WindowRecord& window, guint button) {
    if (button != 1 || !window.pointer_drag_requested) return;
    window.pointer_drag_requested = false;
    cancel_pointer_drag(window);
}

namespace {

gboolean on_press(GtkWidget* widget, GdkEventButton* event, gpointer) {
    auto* view = view_of_webview(WEBKIT_WEB_VIEW(widget));
    if (!view) return FALSE;
    auto* window = find_window_record(view->window_label);
    if (!window) return FALSE;
    pointer_pressed(*window);
    view->drag_press.reset();
    if (event->button != 1) return FALSE;
    double x = 0, y = 0;
    if (!view_point(widget, event->x_root, event->y_root, x, y) || !drags_at(view->drag_areas, x, y)) return FALSE;
    if (event->type == GDK_2BUTTON_PRESS) {
        if (gtk_window_get_resizable(window->window)) toggle_maximize(*window);
    } else if (event->type == GDK_BUTTON_PRESS) {
        view->drag_press = DragPress{event->x_root, event->y_root};
    }
    return FALSE;  // the page still sees its press
}

gboolean on_motion(GtkWidget* widget, GdkEventMotion* event, gpointer) {
    auto* view = view_of_webview(WEBKIT_WEB_VIEW(widget));
    if (!view || !view->drag_press) return FALSE;
    DragPress press = *view->drag_press;
    if (!(event->state & GDK_BUTTON1_MASK)) {
        view->drag_press.reset();
        return FALSE;
    }
    if (!past_drag_threshold(press.x_root, press.y_root, event->x_root, event->y_root)) return FALSE;
    view->drag_press.reset();
    auto* window = find_window_record(view->window_label);
    if (!window) return FALSE;
    // Anchored at the press, so the window keeps its place under the pointer.
    begin_pointer_drag(*window, std::nullopt, press.x_root, press.y_root, event->time);
    return TRUE;
}

gboolean on_release(GtkWidget* widget, GdkEventButton* event, gpointer) {
    auto* view = view_of_webview(WEBKIT_WEB_VIEW(widget));
    if (!view) return FALSE;
    view->drag_press.reset();
    if (auto* window = find_window_record(view->window_label)) pointer_released(*window, event->button);
    return FALSE;
}

void on_load_changed(WebKitWebView* webview, WebKitLoadEvent event, gpointer) {
    if (event != WEBKIT_LOAD_COMMITTED) return;
    // A new document reports its own drag area, if it has one.
    if (auto* view = view_of_webview(webview)) {
        view->drag_areas.clear();
        view->drag_press.reset();
    }
}

}  // namespace

void attach_window_drag(ViewRecord& view) {
    GtkWidget* widget = GTK_WIDGET(view.webview);
    gtk_widget_add_events(widget, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK);
    g_signal_connect(widget, "button-press-event", G_CALLBACK(on_press), nullptr);
    g_signal_connect(widget, "motion-notify-event", G_CALLBACK(on_motion), nullptr);
    g_signal_connect(widget, "button-release-event", G_CALLBACK(on_release), nullptr);
    g_signal_connect(view.webview, "load-changed", G_CALLBACK(on_load_changed), nullptr);
}

void start_window_move(WindowRecord& window) {
    GtkWidget* widget = GTK_WIDGET(window.window);
    GdkDevice* pointer = pointer_of(widget);
    if (!pointer) return;
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    begin_pointer_drag(window, std::nullopt, x, y, gtk_get_current_event_time());
}

}  // namespace fwh::shell::gtk
