// Web views inside windows: creation, layout, background and cookies.
#include <libsoup/soup.h>

#include <cstdint>
#include <map>

#include "base/fatal.h"
#include "window_shell/gtk/backend.h"

namespace fwh::shell {

using namespace gtk;

namespace gtk {

// Defined with the other window code; build_window_with_view needs it to create the window before
// its view.
Result<WindowRecord*> create_window(const WindowDescription& description);

// A prefix match alone would also accept an address that goes on past the origin, such as a longer
// host name or a port. Only the origin itself, or the origin followed by '/', '?' or '#', counts
// as local.
bool is_local_address(std::string_view address) {
    return address.starts_with(LOCAL_ORIGIN) &&
           (address.size() == LOCAL_ORIGIN.size() || address[LOCAL_ORIGIN.size()] == '/' ||
            address[LOCAL_ORIGIN.size()] == '?' || address[LOCAL_ORIGIN.size()] == '#');
}

namespace {

// Returning TRUE suppresses WebKit's menu. A view with no address yet gives a null uri and keeps
// its menu.
gboolean on_context_menu(WebKitWebView* webview, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
    // The program's own pages have no browser menu.
    const char* uri = webkit_web_view_get_uri(webview);
    return uri && is_local_address(uri);
}

// Reloads the page in the same view as soon as its web process ends.
void on_web_process_terminated(WebKitWebView* webview, WebKitWebProcessTerminationReason, gpointer) {
    // A crashed page comes back rather than leaving a blank view.
    webkit_web_view_reload(webview);
}

// Returns a new reference; create_view drops it once the view has been constructed with it.
WebKitSettings* view_settings() {
    WebKitSettings* settings = webkit_settings_new();
    // Software rendering: no GPU process work for two light pages.
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    return settings;
}

}  // namespace

// Registers the view and its label in the window before attaching handlers and the navigation
// filter, and starts loading only after these are connected, so the first navigation already goes
// through them. Each view is a child of the window's overlay, and place_view positions it from
// position and size unless fills_window is set.
Result<ViewRecord*> create_view(WindowRecord& window, ViewDescription description, LogicalPosition position,
                                LogicalSize size, bool fills_window) {
    auto& shell = state();
    if (description.label.empty()) return fail("a view needs a label");
    // A view may share its own window's label, which build_window_with_view relies on; any other
    // clash with a window or view fails.
    if (shell.views.contains(description.label) ||
        (shell.windows.contains(description.label) && description.label != window.label))
        return fail("a window or view with the label `" + description.label + "` already exists");

    auto record = std::make_unique<ViewRecord>();
    record->label = description.label;
    record->window_label = window.label;
    record->position = position;
    record->size = size;
    record->fills_window = fills_window;
    record->on_navigation = std::move(description.on_navigation);
    record->on_new_window = std::move(description.on_new_window);
    record->on_download = std::move(description.on_download);
    record->on_document_title = std::move(description.on_document_title);

    // Each view has its own content manager. The startup script runs at document start in the top
    // frame only, before the page's own scripts.
    record->content_manager = webkit_user_content_manager_new();
    if (description.startup_script) {
        WebKitUserScript* script =
            webkit_user_script_new(description.startup_script->c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(record->content_manager, script);
        webkit_user_script_unref(script);
    }
    WebKitSettings* settings = view_settings();
    record->webview =
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shell.web_context, "user-content-manager",
                                     record->content_manager, "settings", settings, nullptr));
    // The view keeps its own reference to the settings.
    g_object_unref(settings);
    // Without a colour of its own, the view takes the window's background, so no differently
    // coloured gap shows while the page loads.
    GdkRGBA background = to_gdk(description.background.value_or(window.background));
    webkit_web_view_set_background_color(record->webview, &background);

    auto* raw = record.get();
    // From here on record is empty after the move; raw stays valid as long as the map owns the
    // record.
    shell.views.emplace(record->label, std::move(record));
    window.views.push_back(raw->label);
    attach_bridge(*raw);
    attach_view_handlers(*raw);
    attach_window_drag(*raw);
    if (raw->on_navigation) filter_navigations(*raw);
    g_signal_connect(raw->webview, "context-menu", G_CALLBACK(on_context_menu), nullptr);
    g_signal_connect(raw->webview, "web-process-terminated", G_CALLBACK(on_web_process_terminated), nullptr);

    gtk_overlay_add_overlay(window.overlay, GTK_WIDGET(raw->webview));
    gtk_widget_show(GTK_WIDGET(raw->webview));
    // The new web view was added on top of the overlay; this puts the resize edges back above it.
    raise_resize_edges(window);

    if (auto* local = std::get_if<LocalPage>(&description.page)) {
        // A local page's address is LOCAL_ORIGIN, then '/', then the page's path, so a path
        // "index.html" loads LOCAL_ORIGIN + "/index.html".
        std::string address = std::string(LOCAL_ORIGIN) + "/" + local->path;
        webkit_web_view_load_uri(raw->webview, address.c_str());
    } else {
        webkit_web_view_load_uri(raw->webview, std::get<url::Url>(description.page).text().c_str());
    }
    return raw;
}

}  // namespace gtk

Result<View> add_child_view(const Window& window, ViewDescription description, LogicalPosition position,
                            LogicalSize size) {
    // Runs on the event loop and waits for the answer there; a child view is placed from position
    // and size, not stretched to the window.
    return ask_loop<Result<View>>(
        [label = window.label, description = std::move(description), position, size]() mutable -> Result<View> {
            auto* record = find_window_record(label);
            if (!record) return fail("window `" + label + "` not found");
            auto view = create_view(*record, std::move(description), position, size, false);
            if (!view) return std::unexpected(view.error());
            return View{(*view)->label};
        });
}

Result<Window> build_window_with_view(App, WindowWithView settings) {
    return ask_loop<Result<Window>>([settings = std::move(settings)]() mutable -> Result<Window> {
        // The full-window view takes the window's label, allowed by create_view's label check.
        settings.view.label = settings.window.label;
        bool visible = settings.window.visible;
        settings.window.visible = false;  // shown once its view is in place
        auto window = create_window(settings.window);
        if (!window) return std::unexpected(window.error());
        // Position and size are empty because a view that fills the window takes the overlay's
        // whole allocation.
        auto view = create_view(**window, std::move(settings.view), {}, {}, true);
        if (!view) {
            // Destroying the window runs on_destroy, which erases its record, so a failed view
            // leaves no window behind.
            gtk_widget_destroy(GTK_WIDGET((*window)->window));
            return std::unexpected(view.error());
        }
        Window handle{(*window)->label};
        if (visible) reveal_window(**window);
        return handle;
    });
}

std::optional<View> find_view(App, std::string_view label) {
    return ask_loop<std::optional<View>>([label = std::string(label)]() -> std::optional<View> {
        if (!find_view_record(label)) return std::nullopt;
        return View{label};
    });
}

std::vector<View> all_views(App) {
    return ask_loop<std::vector<View>>([] {
        std::vector<View> views;
        for (auto& [label, record] : state().views) views.push_back(View{label});
        return views;
    });
}

Result<Window> window_of_view(const View& view) {
    return ask_loop<Result<Window>>([label = view.label]() -> Result<Window> {
        auto* record = find_view_record(label);
        if (!record) return fail("view `" + label + "` not found");
        return Window{record->window_label};
    });
}

namespace {

// As with windows, only a call made on the loop thread sees a "not found" error; from other
// threads the operation is posted and success is returned at once.
Result<> view_operation(const View& view, std::function<void(ViewRecord&)> operation) {
    auto run = [label = view.label, operation = std::move(operation)]() -> Result<> {
        auto* record = find_view_record(label);
        if (!record) return fail("view `" + label + "` not found");
        operation(*record);
        return {};
    };
    if (on_loop_thread()) return run();
    run_on_loop([run = std::move(run)] { (void)run(); });
    return {};
}

}  // namespace

Result<> view_set_position(const View& view, LogicalPosition position) {
    return view_operation(view, [position](ViewRecord& record) {
        record.position = position;
        if (auto* window = find_window_record(record.window_label)) relayout(*window);
    });
}

Result<> view_set_size(const View& view, LogicalSize size) {
    return view_operation(view, [size](ViewRecord& record) {
        record.size = size;
        if (auto* window = find_window_record(record.window_label)) relayout(*window);
    });
}

Result<> view_set_background(const View& view, Rgba colour) {
    return view_operation(view, [colour](ViewRecord& record) {
        GdkRGBA background = to_gdk(colour);
        webkit_web_view_set_background_color(record.webview, &background);
    });
}

namespace {

// The cookies of each address asked for, kept until the cookie store reports
// a change: the title bar asks every 2 s, and the store rarely changes. An
// answer asked for before the latest change is passed on but not kept.
std::map<std::string, std::vector<Cookie>, std::less<>> cookie_cache;
// The number of cookie store changes seen so far; read and written only on the loop, like the
// cache.
std::uint64_t cookie_changes = 0;

// Owned as a raw pointer while it passes through run_on_loop and the asynchronous cookie call, and
// taken back into a unique_ptr at each step.
struct CookieRequest {
    std::string address;
    std::uint64_t changes_seen = 0;  // cookie_changes when it was asked
    std::promise<Result<std::vector<Cookie>>> answer;
};

void cookies_changed(WebKitCookieManager*, gpointer) {
    // Any change empties the whole cache, not just the changed address.
    cookie_cache.clear();
    ++cookie_changes;
}

void cookies_ready(GObject* source, GAsyncResult* result, gpointer data) {
    // Takes ownership back from the asynchronous call, so the request is freed on every path out
    // of this function.
    std::unique_ptr<CookieRequest> request(static_cast<CookieRequest*>(data));
    GError* error = nullptr;
    GList* cookies = webkit_cookie_manager_get_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, &error);
    if (error) {
        request->answer.set_value(fail(error->message));
        g_error_free(error);
        return;
    }
    std::vector<Cookie> list;
    // Names and values are copied into strings before the SoupCookie list is freed.
    for (GList* item = cookies; item; item = item->next) {
        auto* cookie = static_cast<SoupCookie*>(item->data);
        list.push_back(Cookie{soup_cookie_get_name(cookie), soup_cookie_get_value(cookie)});
    }
    g_list_free_full(cookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
    // Cached only if no change came in while waiting: a request made at count 3 whose answer
    // arrives after a change (count 4) is answered but not kept.
    if (request->changes_seen == cookie_changes) cookie_cache[request->address] = list;
    request->answer.set_value(std::move(list));
}

}  // namespace

namespace gtk {

void watch_cookie_changes(WebKitCookieManager* manager) {
    g_signal_connect(manager, "changed", G_CALLBACK(cookies_changed), nullptr);
}

}  // namespace gtk

Result<std::vector<Cookie>> view_cookies_for_url(const View& view, const url::Url& address) {
    // The caller blocks on a future that only the loop fulfils, so calling this on the loop thread
    // would wait forever.
    expect(!on_loop_thread(), "view_cookies_for_url waits for the event loop and must not run on it");
    auto request = std::make_unique<CookieRequest>();
    request->address = address.text();
    auto answer = request->answer.get_future();
    run_on_loop([label = view.label, request = request.release()]() mutable {
        std::unique_ptr<CookieRequest> owned(request);
        // Recorded before any lookup, so a change that arrives during the asynchronous call makes
        // the count differ.
        owned->changes_seen = cookie_changes;  // read on the loop, which counts them
        if (!find_view_record(label)) {
            // A closed view ends the wait with an error.
            owned->answer.set_value(fail("view `" + label + "` not found"));
            return;
        }
        // A cached list is copied into the answer and no call is made to the cookie store.
        if (auto cached = cookie_cache.find(owned->address); cached != cookie_cache.end()) {
            owned->answer.set_value(cached->second);
            return;
        }
        WebKitCookieManager* manager = webkit_web_context_get_cookie_manager(state().web_context);
        const char* address = owned->address.c_str();
        // Ownership of the request passes to cookies_ready through the user data.
        webkit_cookie_manager_get_cookies(manager, address, nullptr, cookies_ready, owned.release());
    });
    // Blocks until the loop sets the answer: from the cache, from cookies_ready, or with a "not
    // found" error.
    return answer.get();
}

}  // namespace fwh::shell
