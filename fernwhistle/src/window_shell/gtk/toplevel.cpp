// Windows: creation, operations, events, theme and background.
#include <cmath>

#include "window_shell/gtk/backend.h"

namespace fwh::shell {

using namespace gtk;

namespace gtk {

GdkRGBA to_gdk(Rgba colour) { return GdkRGBA{colour.r / 255.0, colour.g / 255.0, colour.b / 255.0, colour.a / 255.0}; }

double scale_of(const WindowRecord& window) {
    return static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(window.window)));
}

void dispatch_window_event(WindowRecord& window, const WindowEvent& event) {
    // Handlers may close windows; work on a copy of the list and the label.
    auto handlers = window.event_handlers;
    for (auto& handler : handlers) handler(event);
}

void relayout(WindowRecord& window) { gtk_widget_queue_resize(GTK_WIDGET(window.overlay)); }

// The views of a window that is not mapped are not drawn and run no animation
// frames, so a page in a window created hidden could never paint, nor ask for
// the window after painting. Until its first showing, the window's content
// therefore lives in an offscreen window of the same size, where the pages
// load, lay out and paint as they would on screen; showing moves the content
// into the real window, already painted.
void reveal_window(WindowRecord& window) {
    if (window.reveal_timer) {
        g_source_remove(window.reveal_timer);
        window.reveal_timer = 0;
    }
    if (window.parking) {
        GtkWidget* overlay = GTK_WIDGET(window.overlay);
        g_object_ref(overlay);
        gtk_container_remove(GTK_CONTAINER(window.parking), overlay);
        gtk_container_add(GTK_CONTAINER(window.window), overlay);
        g_object_unref(overlay);
        gtk_widget_destroy(window.parking);
        window.parking = nullptr;
    }
    gtk_widget_show(GTK_WIDGET(window.window));
}

namespace {

// How long a first showing waits for the window's views to load their first
// pages at most.
constexpr guint FIRST_PAGES_WAIT_MS = 1000;

}  // namespace

bool first_pages_loaded(const WindowRecord& window) {
    for (const auto& label : window.views) {
        const ViewRecord* view = find_view_record(label);
        if (view && !view->first_page_loaded) return false;
    }
    return true;
}

namespace {

gboolean reveal_after_wait(gpointer data) {
    auto* label = static_cast<std::string*>(data);
    if (auto* window = find_window_record(*label)) {
        window->reveal_timer = 0;  // this source ends with the return
        reveal_window(*window);
    }
    return G_SOURCE_REMOVE;
}

}  // namespace

// A window's first showing waits until each of its views has loaded its first
// page, so no part of it appears blank (one page may ask for the window
// before another has painted), but never longer than FIRST_PAGES_WAIT_MS. A
// plain show (the program's own fallback, a second launch) never waits.
void reveal_when_loaded(WindowRecord& window) {
    if (!window.parking || first_pages_loaded(window)) {
        reveal_window(window);
        return;
    }
    if (window.reveal_timer) return;  // already waiting
    window.reveal_timer =
        g_timeout_add_full(G_PRIORITY_DEFAULT, FIRST_PAGES_WAIT_MS, reveal_after_wait, new std::string(window.label),
                           [](gpointer data) { delete static_cast<std::string*>(data); });
}

void view_first_page_loaded(ViewRecord& view) {
    if (view.first_page_loaded) return;
    view.first_page_loaded = true;
    auto* window = find_window_record(view.window_label);
    if (window && window->reveal_timer && first_pages_loaded(*window)) reveal_window(*window);
}

void toggle_maximize(WindowRecord& window) {
    if (gtk_window_is_maximized(window.window))
        gtk_window_unmaximize(window.window);
    else
        gtk_window_maximize(window.window);
}

void close_window(WindowRecord& window) {
    // GTK sends a close request only to a window that is on screen; a hidden
    // one is asked the same way and then destroyed, as a request is never prevented.
    if (gtk_widget_get_realized(GTK_WIDGET(window.window))) {
        gtk_window_close(window.window);
        return;
    }
    GtkWidget* widget = GTK_WIDGET(window.window);
    dispatch_window_event(window, CloseRequested{});
    gtk_widget_destroy(widget);
}

namespace {

// The theme the desktop shows when the program sets none: read once, before
// the program first overrides the process-wide preference.
Theme initial_system_theme() {
    GtkSettings* settings = gtk_settings_get_default();
    gboolean prefer_dark = FALSE;
    gchar* theme_name = nullptr;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &theme_name, nullptr);
    bool dark = prefer_dark || (theme_name && g_str_has_suffix(theme_name, "-dark"));
    g_free(theme_name);
    if (const char* forced = g_getenv("GTK_THEME"); forced && g_str_has_suffix(forced, ":dark")) dark = true;
    return dark ? Theme::Dark : Theme::Light;
}

WindowTheme last_set_theme = WindowTheme::None;

gboolean paint_background(GtkWidget* widget, cairo_t* cairo, gpointer data) {
    auto* window = find_window_record(static_cast<const char*>(data));
    if (!window) return FALSE;
    GdkRGBA colour = to_gdk(window->background);
    gdk_cairo_set_source_rgba(cairo, &colour);
    cairo_rectangle(cairo, 0, 0, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget));
    cairo_fill(cairo);
    return TRUE;
}

gboolean place_view(GtkOverlay* overlay, GtkWidget* child, GdkRectangle* allocation, gpointer) {
    if (place_resize_edge(overlay, child, allocation)) return TRUE;
    for (auto& [label, view] : state().views) {
        if (GTK_WIDGET(view->webview) != child) continue;
        if (view->fills_window) {
            allocation->x = allocation->y = 0;
            allocation->width = gtk_widget_get_allocated_width(GTK_WIDGET(overlay));
            allocation->height = gtk_widget_get_allocated_height(GTK_WIDGET(overlay));
        } else {
            allocation->x = static_cast<int>(std::lround(view->position.x));
            allocation->y = static_cast<int>(std::lround(view->position.y));
            allocation->width = static_cast<int>(std::lround(view->size.width));
            allocation->height = static_cast<int>(std::lround(view->size.height));
        }
        return TRUE;
    }
    return FALSE;
}

gboolean on_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer data) {
    auto* window = find_window_record(static_cast<const char*>(data));
    if (!window) return FALSE;
    double scale = gtk_widget_get_scale_factor(widget);
    PhysicalSize size{static_cast<std::uint32_t>(event->width * scale),
                      static_cast<std::uint32_t>(event->height * scale)};
    if (size.width != window->last_size.width || size.height != window->last_size.height) {
        window->last_size = size;
        dispatch_window_event(*window, Resized{size});
        for (const auto& view_label : window->views)
            if (auto* view = find_view_record(view_label)) deliver_event(*view, "shell:resized", "null");
    } else {
        dispatch_window_event(*window, Moved{});
    }
    return FALSE;
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    auto* window = find_window_record(static_cast<const char*>(data));
    if (!window) return FALSE;
    // A maximised window has no edges to drag.
    auto fills_screen = GdkWindowState(GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN);
    show_resize_edges(*window, !(event->new_window_state & fills_screen));
    // Maximising or restoring without a size change still tells the pages.
    if (event->changed_mask & fills_screen)
        for (const auto& view_label : window->views)
            if (auto* view = find_view_record(view_label)) deliver_event(*view, "shell:resized", "null");
    return FALSE;
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    if (auto* window = find_window_record(static_cast<const char*>(data)))
        dispatch_window_event(*window, CloseRequested{});
    return FALSE;  // a close request is never prevented
}

gboolean on_focus(GtkWidget*, GdkEventFocus* event, gpointer data) {
    if (auto* window = find_window_record(static_cast<const char*>(data)))
        dispatch_window_event(*window, Focused{event->in != 0});
    return FALSE;
}

void on_destroy(GtkWidget*, gpointer data) {
    std::string label = static_cast<const char*>(data);
    auto& shell = state();
    auto found = shell.windows.find(label);
    if (found == shell.windows.end()) return;
    auto record = std::move(found->second);
    shell.windows.erase(found);
    if (record->reveal_timer) g_source_remove(record->reveal_timer);
    // Never shown: its content is still parked.
    if (record->parking) gtk_widget_destroy(record->parking);
    for (const auto& view_label : record->views) shell.views.erase(view_label);
    dispatch_window_event(*record, Destroyed{});
    if (shell.windows.empty()) gtk_main_quit();
}

// The window's handlers find its record by label. Each gets a copy of the
// label that GLib frees when the handler goes: the record is erased on
// "destroy", while the widgets may still emit signals on their way out.
void connect_labelled(gpointer instance, const char* signal, GCallback handler, const std::string& label) {
    g_signal_connect_data(
        instance, signal, handler, g_strdup(label.c_str()), [](gpointer data, GClosure*) { g_free(data); },
        GConnectFlags{});
}

void set_icon(GtkWindow* window) {
    const auto& icon = state().context.default_window_icon;
    if (!icon || icon->rgba.size() != std::size_t{icon->width} * icon->height * 4) return;
    GdkPixbuf* pixbuf =
        gdk_pixbuf_new_from_data(icon->rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon->width),
                                 static_cast<int>(icon->height), static_cast<int>(icon->width * 4), nullptr, nullptr);
    gtk_window_set_icon(window, pixbuf);
    g_object_unref(pixbuf);
}

}  // namespace

Theme system_theme() {
    static const Theme theme = initial_system_theme();
    return theme;
}

// GTK 3 has no per-window dark variant: the preference is per process. The
// program always gives every window the same theme, so the theme set last is
// the process's; a page's colour scheme follows it live.
void apply_process_theme() {
    bool dark =
        last_set_theme == WindowTheme::Dark || (last_set_theme == WindowTheme::None && system_theme() == Theme::Dark);
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark, nullptr);
}

Result<WindowRecord*> create_window(const WindowDescription& description) {
    auto& shell = state();
    if (description.label.empty()) return fail("a window needs a label");
    if (shell.windows.contains(description.label) || shell.views.contains(description.label))
        return fail("a window or view with the label `" + description.label + "` already exists");
    system_theme();  // read the desktop's theme before the first override

    auto record = std::make_unique<WindowRecord>();
    record->label = description.label;
    record->theme = description.theme;
    if (description.background) record->background = *description.background;
    GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    record->window = window;
    gtk_window_set_title(window, description.title.c_str());
    gtk_window_set_decorated(window, description.decorations);
    gtk_window_set_default_size(window, static_cast<int>(description.inner_size.width),
                                static_cast<int>(description.inner_size.height));
    if (description.centred) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    set_icon(window);

    record->overlay = GTK_OVERLAY(gtk_overlay_new());
    if (description.min_inner_size)
        gtk_widget_set_size_request(GTK_WIDGET(record->overlay), static_cast<int>(description.min_inner_size->width),
                                    static_cast<int>(description.min_inner_size->height));
    record->base = gtk_drawing_area_new();
    gtk_container_add(GTK_CONTAINER(record->overlay), record->base);
    record->parking = gtk_offscreen_window_new();
    gtk_window_set_default_size(GTK_WINDOW(record->parking), static_cast<int>(description.inner_size.width),
                                static_cast<int>(description.inner_size.height));
    gtk_container_add(GTK_CONTAINER(record->parking), GTK_WIDGET(record->overlay));
    connect_labelled(record->base, "draw", G_CALLBACK(paint_background), record->label);
    g_signal_connect(record->overlay, "get-child-position", G_CALLBACK(place_view), nullptr);
    connect_labelled(window, "configure-event", G_CALLBACK(on_configure), record->label);
    connect_labelled(window, "window-state-event", G_CALLBACK(on_window_state), record->label);
    connect_labelled(window, "delete-event", G_CALLBACK(on_delete), record->label);
    connect_labelled(window, "focus-in-event", G_CALLBACK(on_focus), record->label);
    connect_labelled(window, "focus-out-event", G_CALLBACK(on_focus), record->label);
    connect_labelled(window, "destroy", G_CALLBACK(on_destroy), record->label);
    if (!description.decorations) add_resize_edges(*record);
    gtk_widget_show_all(GTK_WIDGET(record->overlay));
    gtk_widget_show(record->parking);

    last_set_theme = description.theme;
    apply_process_theme();
    auto* raw = record.get();
    shell.windows.emplace(record->label, std::move(record));
    if (description.visible) reveal_window(*raw);
    return raw;
}

}  // namespace gtk

Result<Window> build_window(App, WindowDescription description) {
    return ask_loop<Result<Window>>([description = std::move(description)]() -> Result<Window> {
        auto created = create_window(description);
        if (!created) return std::unexpected(created.error());
        return Window{(*created)->label};
    });
}

std::optional<Window> find_window(App, std::string_view label) {
    return ask_loop<std::optional<Window>>([label = std::string(label)]() -> std::optional<Window> {
        if (!find_window_record(label)) return std::nullopt;
        return Window{label};
    });
}

std::vector<Window> all_windows(App) {
    return ask_loop<std::vector<Window>>([] {
        std::vector<Window> windows;
        for (auto& [label, record] : state().windows) windows.push_back(Window{label});
        return windows;
    });
}

namespace {

// Runs a setter on the loop. On the loop thread its result is the answer;
// from other threads it is posted and taken to succeed.
Result<> window_operation(const Window& window, std::function<Result<>(WindowRecord&)> operation) {
    auto run = [label = window.label, operation = std::move(operation)]() -> Result<> {
        auto* record = find_window_record(label);
        if (!record) return fail("window `" + label + "` not found");
        return operation(*record);
    };
    if (on_loop_thread()) return run();
    run_on_loop([run = std::move(run)] { (void)run(); });
    return {};
}

template <class T>
Result<T> window_query(const Window& window, std::function<T(WindowRecord&)> query) {
    return ask_loop<Result<T>>([label = window.label, query = std::move(query)]() -> Result<T> {
        auto* record = find_window_record(label);
        if (!record) return fail("window `" + label + "` not found");
        return query(*record);
    });
}

}  // namespace

Result<> window_show(const Window& window) {
    return window_operation(window, [](WindowRecord& record) -> Result<> {
        reveal_window(record);
        return {};
    });
}

Result<> window_show_when_loaded(const Window& window) {
    return window_operation(window, [](WindowRecord& record) -> Result<> {
        reveal_when_loaded(record);
        return {};
    });
}

Result<> window_hide(const Window& window) {
    return window_operation(window, [](WindowRecord& record) -> Result<> {
        gtk_widget_hide(GTK_WIDGET(record.window));
        return {};
    });
}

Result<> window_close(const Window& window) {
    return window_operation(window, [](WindowRecord& record) -> Result<> {
        close_window(record);
        return {};
    });
}

Result<> window_unminimize(const Window& window) {
    return window_operation(window, [](WindowRecord& record) -> Result<> {
        gtk_window_deiconify(record.window);
        return {};
    });
}

Result<> window_set_focus(const Window& window) {
    return window_operation(window, [](WindowRecord& record) -> Result<> {
        reveal_window(record);
        gtk_window_present(record.window);
        return {};
    });
}

Result<> window_set_title(const Window& window, std::string title) {
    return window_operation(window, [title = std::move(title)](WindowRecord& record) -> Result<> {
        gtk_window_set_title(record.window, title.c_str());
        return {};
    });
}

Result<> window_set_theme(const Window& window, WindowTheme theme) {
    return window_operation(window, [theme](WindowRecord& record) -> Result<> {
        record.theme = theme;
        last_set_theme = theme;
        apply_process_theme();
        return {};
    });
}

Result<Theme> window_theme(const Window& window) {
    return window_query<Theme>(window, [](WindowRecord& record) {
        switch (record.theme) {
            case WindowTheme::Light:
                return Theme::Light;
            case WindowTheme::Dark:
                return Theme::Dark;
            case WindowTheme::None:
                break;
        }
        return system_theme();
    });
}

Result<> window_set_background(const Window& window, Rgba colour) {
    return window_operation(window, [colour](WindowRecord& record) -> Result<> {
        record.background = colour;
        gtk_widget_queue_draw(record.base);
        return {};
    });
}

Result<PhysicalSize> window_inner_size(const Window& window) {
    return window_query<PhysicalSize>(window, [](WindowRecord& record) {
        int width = 0, height = 0;
        gtk_window_get_size(record.window, &width, &height);
        double scale = scale_of(record);
        return PhysicalSize{static_cast<std::uint32_t>(width * scale), static_cast<std::uint32_t>(height * scale)};
    });
}

Result<double> window_scale_factor(const Window& window) {
    return window_query<double>(window, [](WindowRecord& record) { return scale_of(record); });
}

Result<> add_window_event_handler(const Window& window, WindowEventHandler handler) {
    return window_operation(window, [handler = std::move(handler)](WindowRecord& record) -> Result<> {
        record.event_handlers.push_back(handler);
        return {};
    });
}

}  // namespace fwh::shell
