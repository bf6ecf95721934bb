// Web views inside windows: creation through the engine, layout, background
// and cookies.
#include <cmath>

#include "base/fatal.h"
#include "window_shell/win32/backend.h"

namespace fwh::shell {

using namespace win32;

namespace win32 {

// Creates web views inside windows and keeps their records in the shared state, touched only on
// the event loop thread. create_view registers a ViewRecord under its label and asks the engine
// for a view; view_created later attaches the engine view, applies the window's theme, lays out
// and navigates. Public functions reach records only by label through ask_loop or view_operation,
// so a View handle can outlive its record and then meets a "not found" error. An address is local
// only when it is PAGE_ORIGIN itself or PAGE_ORIGIN followed by '/', '?' or '#', so a longer
// origin that merely begins with the same text does not match.
bool is_local_address(std::string_view address) {
    return address.starts_with(PAGE_ORIGIN) &&
           (address.size() == PAGE_ORIGIN.size() || address[PAGE_ORIGIN.size()] == '/' ||
            address[PAGE_ORIGIN.size()] == '?' || address[PAGE_ORIGIN.size()] == '#');
}

namespace {

// The engine runs document scripts in every frame; the view's start-up
// script belongs to its main frame alone.
std::string main_frame_only(const std::string& script) { return "if (window === window.top) {\n" + script + "\n}"; }

// The bridge script always comes first and reaches every frame; a startup script, when given, is
// wrapped so that only the top frame runs it.
std::vector<std::string> document_scripts(const std::optional<std::string>& startup_script) {
    std::vector<std::string> scripts{state().bridge_script};
    if (startup_script) scripts.push_back(main_frame_only(*startup_script));
    return scripts;
}

// Called by the engine once a view exists or has failed; the record is looked up again by label
// because it may have been destroyed while the engine was working.
void view_created(const std::string& label, Result<std::unique_ptr<EngineView>> created) {
    auto* view = find_view_record(label);
    if (!created) {
        // A view the engine could not make stays empty, as a page that failed to load.
        if (view) view_first_page_loaded(*view);
        return;
    }
    // The record was destroyed before the engine answered, so the new engine view is closed rather
    // than left inside the window, and the unique_ptr then drops it.
    if (!view) {
        (*created)->close();
        return;
    }
    view->engine = std::move(*created);
    // Theme and layout need the window; if it has gone, the view still navigates but gets neither.
    if (auto* window = find_window_record(view->window_label)) {
        view->engine->set_colour_scheme(window->theme);
        layout_views(*window);
    }
    view->engine->navigate(view->first_address);
}

}  // namespace

// A label must be unused by every view and by every window except the one that receives the view,
// so build_window_with_view can give a window's filling view the window's own label. The returned
// record has no engine view until view_created runs, so users of record->engine must check it.
Result<ViewRecord*> create_view(WindowRecord& window, ViewDescription description, LogicalPosition position,
                                LogicalSize size, bool fills_window) {
    auto& shell = state();
    if (description.label.empty()) return fail("a view needs a label");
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
    // With no background of its own the view takes its window's.
    record->background = description.background.value_or(window.background);
    // A local page becomes PAGE_ORIGIN + "/" + path; for the path "index.html" that is
    // PAGE_ORIGIN/index.html, which is_local_address accepts.
    if (auto* local = std::get_if<LocalPage>(&description.page))
        record->first_address = std::string(PAGE_ORIGIN) + "/" + local->path;
    else
        record->first_address = std::get<url::Url>(description.page).text();

    // The raw pointer stays valid after the move, because the map's unique_ptr keeps the same heap
    // object.
    auto* raw = record.get();
    shell.views.emplace(record->label, std::move(record));
    window.views.push_back(raw->label);

    RECT client;
    GetClientRect(window.hwnd, &client);
    const double scale = scale_of(window);
    EngineViewSetup setup;
    setup.parent = window.hwnd;
    // A filling view takes the whole client area in pixels; otherwise logical units are scaled and
    // rounded, so x 10 at scale 1.5 gives 15 and a width of 101 at scale 1.25 gives 126.
    setup.bounds = fills_window ? PixelRect{0, 0, client.right, client.bottom}
                                : PixelRect{static_cast<int>(std::lround(position.x * scale)),
                                            static_cast<int>(std::lround(position.y * scale)),
                                            static_cast<int>(std::lround(size.width * scale)),
                                            static_cast<int>(std::lround(size.height * scale))};
    setup.background = raw->background;
    setup.colour_scheme = window.theme;
    setup.document_scripts = document_scripts(description.startup_script);
    setup.events = view_events(raw->label);
    // The callback captures the label, not the record pointer, since the record may be gone by the
    // time it runs.
    shell.engine->create_view(std::move(setup), [label = raw->label](Result<std::unique_ptr<EngineView>> created) {
        view_created(label, std::move(created));
    });
    return raw;
}

// The view must be registered under its label, as the map lookup is not checked. Ownership is
// moved out before the erase, so the record lives until the engine view is closed; the window's
// list of view labels is not changed here.
void destroy_view(ViewRecord& view) {
    auto owned = std::move(state().views.find(view.label)->second);
    state().views.erase(owned->label);
    if (owned->engine) owned->engine->close();
}

}  // namespace win32

// Runs on the event loop and creates a child view at the given position and size rather than one
// that fills the window.
Result<View> add_child_view(const Window& window, ViewDescription description, LogicalPosition position,
                            LogicalSize size) {
    return ask_loop<Result<View>>(
        [label = window.label, description = std::move(description), position, size]() mutable -> Result<View> {
            auto* record = find_window_record(label);
            if (!record) return fail("window `" + label + "` not found");
            auto view = create_view(*record, std::move(description), position, size, false);
            if (!view) return std::unexpected(view.error());
            return View{(*view)->label};
        });
}

// The window is created hidden, gets its filling view under the window's label, and only then is
// shown if it was meant to be visible; if the view fails, the window is destroyed so no empty
// window is left.
Result<Window> build_window_with_view(App, WindowWithView settings) {
    return ask_loop<Result<Window>>([settings = std::move(settings)]() mutable -> Result<Window> {
        settings.view.label = settings.window.label;
        bool visible = settings.window.visible;
        settings.window.visible = false;  // shown once its view is in place
        auto window = create_window(settings.window);
        if (!window) return std::unexpected(window.error());
        auto view = create_view(**window, std::move(settings.view), {}, {}, true);
        if (!view) {
            DestroyWindow((*window)->hwnd);
            return std::unexpected(view.error());
        }
        Window handle{(*window)->label};
        if (visible) reveal_window(**window);
        return handle;
    });
}

// A handle is returned only while a record with that label exists.
std::optional<View> find_view(App, std::string_view label) {
    return ask_loop<std::optional<View>>([label = std::string(label)]() -> std::optional<View> {
        if (!find_view_record(label)) return std::nullopt;
        return View{label};
    });
}

// Collects a snapshot of the labels; views made or destroyed afterwards are not reflected.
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

// On the loop thread the operation runs at once and a missing view is reported. From any other
// thread it is posted and success is returned at once, so a view destroyed before the post runs is
// skipped without an error.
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

// Lays out all views of the record's window, since one view's new position or size changes only
// through a layout of the whole window.
void relayout(ViewRecord& record) {
    if (auto* window = find_window_record(record.window_label)) layout_views(*window);
}

}  // namespace

Result<> view_set_position(const View& view, LogicalPosition position) {
    return view_operation(view, [position](ViewRecord& record) {
        record.position = position;
        relayout(record);
    });
}

Result<> view_set_size(const View& view, LogicalSize size) {
    return view_operation(view, [size](ViewRecord& record) {
        record.size = size;
        relayout(record);
    });
}

// The colour is kept on the record even before the engine view exists; it reaches the engine only
// when one is attached.
Result<> view_set_background(const View& view, Rgba colour) {
    return view_operation(view, [colour](ViewRecord& record) {
        record.background = colour;
        if (record.engine) record.engine->set_background(colour);
    });
}

// The caller blocks on the future, so this must not run on the loop thread, whose loop has to run
// the posted work. The promise is shared because either the posted lambda or the engine's cookie
// callback sets it, and only one of them does.
Result<std::vector<Cookie>> view_cookies_for_url(const View& view, const url::Url& address) {
    expect(!on_loop_thread(), "view_cookies_for_url waits for the event loop and must not run on it");
    auto answer = std::make_shared<std::promise<Result<std::vector<Cookie>>>>();
    auto future = answer->get_future();
    run_on_loop([label = view.label, address = address.text(), answer] {
        if (!find_view_record(label)) {
            answer->set_value(fail("view `" + label + "` not found"));
            return;
        }
        state().engine->cookies_for(
            address, [answer](Result<std::vector<Cookie>> cookies) { answer->set_value(std::move(cookies)); });
    });
    return future.get();
}

}  // namespace fwh::shell
