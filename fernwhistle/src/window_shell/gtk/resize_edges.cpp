// A window without a system frame still resizes from its edges: thin input
// areas along the border, above the views, start the system's resize, with
// the guards of window_drag.cpp against a release that came first.
#include "window_shell/gtk/backend.h"

namespace fwh::shell::gtk {

namespace {

// Thickness of the four side strips; the corner squares are larger (CORNER), so a corner gives a
// bigger grab area than a side.
constexpr int EDGE = 5;    // logical pixels along each side
constexpr int CORNER = 8;  // logical pixels of each corner square

// add_resize_edges makes one input box per entry, so each window without a frame gets eight boxes:
// four corners and four sides.
constexpr GdkWindowEdge EDGES[] = {
    GDK_WINDOW_EDGE_NORTH_WEST, GDK_WINDOW_EDGE_NORTH,      GDK_WINDOW_EDGE_NORTH_EAST, GDK_WINDOW_EDGE_WEST,
    GDK_WINDOW_EDGE_EAST,       GDK_WINDOW_EDGE_SOUTH_WEST, GDK_WINDOW_EDGE_SOUTH,      GDK_WINDOW_EDGE_SOUTH_EAST,
};

// Gives the named cursor shown over each box; any value outside the eight edges falls back to
// "default".
const char* cursor_name(GdkWindowEdge edge) {
    switch (edge) {
        case GDK_WINDOW_EDGE_NORTH_WEST:
            return "nw-resize";
        case GDK_WINDOW_EDGE_NORTH:
            return "n-resize";
        case GDK_WINDOW_EDGE_NORTH_EAST:
            return "ne-resize";
        case GDK_WINDOW_EDGE_WEST:
            return "w-resize";
        case GDK_WINDOW_EDGE_EAST:
            return "e-resize";
        case GDK_WINDOW_EDGE_SOUTH_WEST:
            return "sw-resize";
        case GDK_WINDOW_EDGE_SOUTH:
            return "s-resize";
        case GDK_WINDOW_EDGE_SOUTH_EAST:
            return "se-resize";
    }
    return "default";
}

// Undoes the +1 added when the box was tagged. The offset exists because
// GDK_WINDOW_EDGE_NORTH_WEST is 0, and a stored 0 would read back as "no data", making the
// north-west box look untagged to place_resize_edge.
GdkWindowEdge edge_of(GtkWidget* widget) {
    return static_cast<GdkWindowEdge>(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), "fwh-edge")) - 1);
}

// Linear search of the registered windows by toplevel widget; gives nullptr when the box's
// toplevel has no record, for example once on_destroy has erased it.
WindowRecord* window_of(GtkWidget* widget) {
    GtkWidget* toplevel = gtk_widget_get_toplevel(widget);
    for (auto& [label, record] : state().windows)
        if (GTK_WIDGET(record->window) == toplevel) return record.get();
    return nullptr;
}

// pointer_pressed runs for every press, including other buttons and double clicks, so the guards
// against an early release see each one. Only a single left press starts the resize; other presses
// return FALSE and go on to other handlers.
gboolean on_press(GtkWidget* widget, GdkEventButton* event, gpointer) {
    auto* window = window_of(widget);
    if (!window) return FALSE;
    pointer_pressed(*window);
    if (event->button != 1 || event->type != GDK_BUTTON_PRESS) return FALSE;
    begin_pointer_drag(*window, edge_of(widget), event->x_root, event->y_root, event->time);
    return TRUE;
}

// Always returns FALSE, so the release still reaches other handlers after the drag guard has seen
// it.
gboolean on_release(GtkWidget* widget, GdkEventButton* event, gpointer) {
    if (auto* window = window_of(widget)) pointer_released(*window, event->button);
    return FALSE;
}

// The cursor can only be set once the box has its own GdkWindow, which exists from realize on. The
// local reference is dropped after setting, and a null cursor (a name the display lacks) is not
// unreffed.
void on_realize(GtkWidget* widget, gpointer) {
    GdkWindow* window = gtk_widget_get_window(widget);
    GdkCursor* cursor = gdk_cursor_new_from_name(gdk_window_get_display(window), cursor_name(edge_of(widget)));
    gdk_window_set_cursor(window, cursor);
    if (cursor) g_object_unref(cursor);
}

}  // namespace

// Called from the overlay's child placement for every child; returns false for children without
// the edge tag so the caller places views instead. With an 800×600 overlay: north is {8,0,784,5},
// east {795,8,5,584} and south-east {792,592,8,8}.
bool place_resize_edge(GtkOverlay* overlay, GtkWidget* child, GdkRectangle* area) {
    if (!g_object_get_data(G_OBJECT(child), "fwh-edge")) return false;
    int width = gtk_widget_get_allocated_width(GTK_WIDGET(overlay));
    int height = gtk_widget_get_allocated_height(GTK_WIDGET(overlay));
    // The length of a side between its two corners: 800 wide gives 800 − 16 = 784.
    int side = width - 2 * CORNER, tall = height - 2 * CORNER;
    switch (edge_of(child)) {
        case GDK_WINDOW_EDGE_NORTH_WEST:
            *area = {0, 0, CORNER, CORNER};
            break;
        case GDK_WINDOW_EDGE_NORTH:
            *area = {CORNER, 0, side, EDGE};
            break;
        case GDK_WINDOW_EDGE_NORTH_EAST:
            *area = {width - CORNER, 0, CORNER, CORNER};
            break;
        case GDK_WINDOW_EDGE_WEST:
            *area = {0, CORNER, EDGE, tall};
            break;
        case GDK_WINDOW_EDGE_EAST:
            *area = {width - EDGE, CORNER, EDGE, tall};
            break;
        case GDK_WINDOW_EDGE_SOUTH_WEST:
            *area = {0, height - CORNER, CORNER, CORNER};
            break;
        case GDK_WINDOW_EDGE_SOUTH:
            *area = {CORNER, height - EDGE, side, EDGE};
            break;
        case GDK_WINDOW_EDGE_SOUTH_EAST:
            *area = {width - CORNER, height - CORNER, CORNER, CORNER};
            break;
    }
    return true;
}

void add_resize_edges(WindowRecord& window) {
    for (GdkWindowEdge edge : EDGES) {
        GtkWidget* box = gtk_event_box_new();
        // An input-only box paints nothing, so the views underneath stay visible through it.
        gtk_event_box_set_visible_window(GTK_EVENT_BOX(box), FALSE);
        // The box's window sits above its child and takes the pointer events.
        gtk_event_box_set_above_child(GTK_EVENT_BOX(box), TRUE);
        // Stored as edge + 1; see edge_of.
        g_object_set_data(G_OBJECT(box), "fwh-edge", GINT_TO_POINTER(static_cast<int>(edge) + 1));
        gtk_widget_add_events(box, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
        g_signal_connect(box, "button-press-event", G_CALLBACK(on_press), nullptr);
        g_signal_connect(box, "button-release-event", G_CALLBACK(on_release), nullptr);
        g_signal_connect(box, "realize", G_CALLBACK(on_realize), nullptr);
        gtk_overlay_add_overlay(window.overlay, box);
        // Kept so the boxes can later be raised above new views and hidden or shown together.
        window.resize_edges.push_back(box);
    }
}

// Moving each box to the top of the overlay's stack keeps the edges above a view added after them;
// without this a new web view would cover the border and take the presses.
void raise_resize_edges(WindowRecord& window) {
    for (GtkWidget* box : window.resize_edges) gtk_overlay_reorder_overlay(window.overlay, box, -1);
}

// Hidden while the window is maximised or fullscreen, when there is no border to drag.
void show_resize_edges(WindowRecord& window, bool shown) {
    for (GtkWidget* box : window.resize_edges) gtk_widget_set_visible(box, shown);
}

}  // namespace fwh::shell::gtk
