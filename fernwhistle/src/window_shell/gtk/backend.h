#pragma once
// Shared state of the GTK backend. Everything here is touched on the event
// loop thread only, except what loop.cpp documents as thread-safe.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "window_shell/drag_areas.h"
#include "window_shell/window_shell.h"

namespace fwh::shell::gtk {

// A press in a view's drag area, not yet a move (root coordinates).
struct DragPress {
    double x_root = 0, y_root = 0;
};

struct ViewRecord {
    std::string label;
    std::string window_label;
    WebKitWebView* webview = nullptr;
    WebKitUserContentManager* content_manager = nullptr;
    LogicalPosition position;
    LogicalSize size;
    bool fills_window = false;  // the one view of a page window
    NavigationHandler on_navigation;
    NewWindowHandler on_new_window;
    DownloadHandler on_download;
    DocumentTitleHandler on_document_title;
    bool first_page_loaded = false;  // its first page has finished or failed loading
    // Whether the navigation filter is in force; until then its main-frame
    // web navigations are held (with frames', which cannot be told apart).
    bool filtered = false;
    std::vector<WebKitPolicyDecision*> held_navigations;
    // The target of the latest redirect since the main frame's current load
    // started: where a redirect that the filter stopped was going.
    std::string redirect_target;
    DragAreas drag_areas;  // as the current page last reported them
    std::optional<DragPress> drag_press;

    ViewRecord() = default;
    ViewRecord(const ViewRecord&) = delete;
    ViewRecord& operator=(const ViewRecord&) = delete;
    ~ViewRecord() {
        for (auto* decision : held_navigations) {
            webkit_policy_decision_ignore(decision);
            g_object_unref(decision);
        }
    }
};

struct WindowRecord {
    std::string label;
    GtkWindow* window = nullptr;
    GtkOverlay* overlay = nullptr;
    GtkWidget* base = nullptr;  // paints the window's background under the views
    // Holds the overlay until the window is first shown (see reveal_window).
    GtkWidget* parking = nullptr;
    std::vector<std::string> views;
    std::vector<GtkWidget*> resize_edges;  // only for a window without a system frame
    std::vector<WindowEventHandler> event_handlers;
    WindowTheme theme = WindowTheme::None;
    Rgba background{253, 253, 253, 255};
    PhysicalSize last_size;
    guint reveal_timer = 0;               // a show waiting for the views' first pages (see reveal_when_loaded)
    bool pointer_drag_requested = false;  // asked for a move or resize since the last press
};

struct ShellState {
    AppContext context;
    CommandHandler command_handler = nullptr;
    SetupStep setup_step = nullptr;
    std::vector<PluginPtr> plugins;
    WebKitWebContext* web_context = nullptr;
    std::string invoke_key;
    std::string core_script;  // the page-bridge script with this launch's key
    std::vector<std::string> internal_web_hosts;
    // Ready shortly after start-up; views made before wait for it.
    WebKitUserContentFilter* navigation_filter = nullptr;
    std::vector<std::string> views_waiting_for_filter;
    std::map<std::string, std::unique_ptr<WindowRecord>, std::less<>> windows;
    std::map<std::string, std::unique_ptr<ViewRecord>, std::less<>> views;
};

ShellState& state();

// ---- the event loop thread -----------------------------------------------------

void record_loop_thread();
bool on_loop_thread();

// Runs fn on the loop thread: at once when called there, else posted.
void run_on_loop(std::function<void()> fn);

// Runs fn on the loop thread and waits for its result.
template <class T>
T ask_loop(std::function<T()> fn) {
    if (on_loop_thread()) return fn();
    auto promise = std::make_shared<std::promise<T>>();
    auto answer = promise->get_future();
    run_on_loop([promise, fn = std::move(fn)] { promise->set_value(fn()); });
    return answer.get();
}

WindowRecord* find_window_record(std::string_view label);
ViewRecord* find_view_record(std::string_view label);
ViewRecord* view_of_webview(WebKitWebView* webview);
ViewRecord* view_of_content_manager(WebKitUserContentManager* manager);

// ---- pieces of the backend ---------------------------------------------------------

void setup_web_context();
void register_local_scheme(WebKitWebContext* context);
// Keeps the cookie answers of view_cookies_for_url until the store changes.
void watch_cookie_changes(WebKitCookieManager* manager);
std::string make_invoke_key();
// The core page API script (the first global API script) with this launch's key.
std::string make_core_script(const std::string& key, std::string_view page_api);
void attach_bridge(ViewRecord& view);
void attach_view_handlers(ViewRecord& view);
void compile_navigation_filter();
// Puts the navigation filter in force for a view with a navigation handler,
// now or once it is ready.
void filter_navigations(ViewRecord& view);
// Holds a web navigation of a view whose filter is not in force yet; false
// when there is no need.
bool hold_until_filtered(ViewRecord& view, WebKitPolicyDecision* decision);
// The address of a main-frame navigation that the filter stopped, when error
// says that the load failed so; nothing for any other failure.
std::optional<std::string> stopped_navigation(const ViewRecord& view, const char* failing_uri, const GError* error);
void dispatch_window_event(WindowRecord& window, const WindowEvent& event);
void deliver_event(ViewRecord& view, std::string_view event, std::string_view json_payload);
bool is_local_address(std::string_view address);
void apply_process_theme();
Theme system_theme();
GdkRGBA to_gdk(Rgba colour);
double scale_of(const WindowRecord& window);
void relayout(WindowRecord& window);
void reveal_window(WindowRecord& window);
void reveal_when_loaded(WindowRecord& window);
bool first_pages_loaded(const WindowRecord& window);
void view_first_page_loaded(ViewRecord& view);
void close_window(WindowRecord& window);
void toggle_maximize(WindowRecord& window);
void attach_window_drag(ViewRecord& view);
// Moves the window with the pointer if the primary button is held.
void start_window_move(WindowRecord& window);
// Asks the window manager to move the window with the pointer (no edge) or
// resize it from an edge, provided the primary button is still held.
void begin_pointer_drag(WindowRecord& window, std::optional<GdkWindowEdge> edge, double x_root, double y_root,
                        guint32 time);
// Every press and release on the window's widgets: a release after a request
// means the window manager never took the pointer, and ends the request.
void pointer_pressed(WindowRecord& window);
void pointer_released(WindowRecord& window, guint button);
void add_resize_edges(WindowRecord& window);
void raise_resize_edges(WindowRecord& window);
void show_resize_edges(WindowRecord& window, bool shown);
bool place_resize_edge(GtkOverlay* overlay, GtkWidget* child, GdkRectangle* area);

#ifdef FWH_AUTOMATION
void start_automation();
void cancel_running_downloads();
#endif

}  // namespace fwh::shell::gtk
