// The shell's built-in services that local pages use: window operations and
// queries, event subscriptions, application information, web view queries.
#include <map>

#include "base/win32/wide_text.h"
#include "window_shell/win32/backend.h"

namespace fwh::shell::win32 {

namespace {

using json = nlohmann::json;
using Builtin = Result<json> (*)(const json& arguments, ViewRecord& view, WindowRecord& window);

// Window style bits; the resizable, maximizable and minimizable queries and
// internal_toggle_maximize all test them.
LONG_PTR style_of(const WindowRecord& window) { return GetWindowLongPtrW(window.hwnd, GWL_STYLE); }

void toggle_maximize(WindowRecord& window) {
    // A maximized window is restored; any other state, minimized included, is maximized.
    ShowWindow(window.hwnd, IsZoomed(window.hwnd) ? SW_RESTORE : SW_MAXIMIZE);
}

// The system's own move loop, as if the press were on a caption. Posted, so
// the loop starts after the page's message has been answered.
void start_dragging(WindowRecord& window) {
    // The press may have left this thread holding the mouse capture; it is released so the
    // system's move loop can take the mouse.
    ReleaseCapture();
    PostMessageW(window.hwnd, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0);
}

// Width and height from the rectangle's edges, in pixels: left 10 and right 810 give width 800.
json size_of(const RECT& rect) { return {{"width", rect.right - rect.left}, {"height", rect.bottom - rect.top}}; }

RECT client_on_screen(const WindowRecord& window) {
    RECT client;
    // GetClientRect gives client coordinates, so left and top are 0 here.
    GetClientRect(window.hwnd, &client);
    // The RECT is read as its two corner POINTs and mapped to screen coordinates (a null target
    // means the screen), so the size stays the same and the top-left becomes the client area's
    // place on screen.
    MapWindowPoints(window.hwnd, nullptr, reinterpret_cast<POINT*>(&client), 2);
    return client;
}

RECT outer_rect(const WindowRecord& window) {
    RECT outer;
    // Already in screen coordinates and including the frame, unlike the client rectangle.
    GetWindowRect(window.hwnd, &outer);
    return outer;
}

std::string title_of(const WindowRecord& window) {
    // One extra character for the terminator that GetWindowTextW writes.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window.hwnd)) + 1, L'\0');
    // Cut to the count actually copied, which is shorter if the title changed between the two
    // calls and 0 on failure, giving an empty title.
    text.resize(static_cast<std::size_t>(GetWindowTextW(window.hwnd, text.data(), static_cast<int>(text.size()))));
    return fwh::win32::to_utf8(text);
}

const std::map<std::string, Builtin, std::less<>>& builtins() {
    // Built once on first call; keys are the full command strings, and the transparent comparator
    // lets run_builtin look up a string_view without building a std::string.
    static const std::map<std::string, Builtin, std::less<>> table = {
        // window operations
        {"plugin:window|close",
         [](const json&, ViewRecord&, WindowRecord& w) -> Result<json> {
             close_window(w);
             // A null value becomes the reply's value, as for every operation here that has
             // nothing to answer.
             return nullptr;
         }},
        {"plugin:window|minimize",
         [](const json&, ViewRecord&, WindowRecord& w) -> Result<json> {
             ShowWindow(w.hwnd, SW_MINIMIZE);
             return nullptr;
         }},
        {"plugin:window|toggle_maximize",
         [](const json&, ViewRecord&, WindowRecord& w) -> Result<json> {
             toggle_maximize(w);
             return nullptr;
         }},
        {"plugin:window|internal_toggle_maximize",
         [](const json&, ViewRecord&, WindowRecord& w) -> Result<json> {
             // Acts only when the window has a maximize box, whereas toggle_maximize always acts.
             if (style_of(w) & WS_MAXIMIZEBOX) toggle_maximize(w);
             return nullptr;
         }},
        {"plugin:window|start_dragging",
         [](const json&, ViewRecord&, WindowRecord& w) -> Result<json> {
             start_dragging(w);
             return nullptr;
         }},
        // window queries
        {"plugin:window|is_maximized",
         [](const json&, ViewRecord&, WindowRecord& w) -> Result<json> { return IsZoomed(w.hwnd) != FALSE; }},
        {"plugin:window|is_minimized",
         [](const json&, ViewRecord&, WindowRecord& w) -> Result<json> { return IsIconic(w.hwnd) != FALSE; }},
        {"plugin:window|is_fullscreen", [](const json&, ViewRecord&, WindowRecord&) -> Result<json> { return false; }},
        {"plugin:window|is_focused",
         [](const json&, ViewRecord&, WindowRecord& w) -> Result<json> { return GetForegroundWindow() == w.hwnd; }},
        {"plugin:window|is_visible",
         [](const json&, ViewRecord&, WindowRecord& w) -> Result<json> { return IsWindowVisible(w.hwnd) != FALSE; }},
        {"plugin:window|is_decorated",
         [](const json&, ViewRecord&, WindowRecord& w) -> Result<json> { return !w.frameless; }},
        {"plugin:window|is_resizable",
         [](const json&, ViewRecord&, WindowRecord& w) -> Result<json> { return (style_of(w) & WS_THICKFRAME) != 0; }},
        {"plugin:window|is_maximizable",
         [](const json&, ViewRecord&, WindowRecord& w) -> Result<json> { return (style_of(w) & WS_MAXIMIZEBOX) != 0; }},
        {"plugin:window|is_minimizable",
         [](const json&, ViewRecord&, WindowRecord& w) -> Result<json> { return (style_of(w) & WS_MINIMIZEBOX) != 0; }},
        {"plugin:window|is_closable", [](const json&, ViewRecord&, WindowRecord&) -> Result<json> { return true; }},
        {"plugin:window|is_enabled",
         [](const json&, ViewRecord&, WindowRecord& w) -> Result<json> { return IsWindowEnabled(w.hwnd) != FALSE; }},
        {"plugin:window|is_always_on_top",
         [](const json&, ViewRecord&, WindowRecord& w) -> Result<json> {
             // Always-on-top lives in the extended style, not in GWL_STYLE.
             return (GetWindowLongPtrW(w.hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
         }},
        {"plugin:window|title", [](const json&, ViewRecord&, WindowRecord& w) -> Result<json> { return title_of(w); }},
        {"plugin:window|scale_factor",
         [](const json&, ViewRecord&, WindowRecord& w) -> Result<json> { return scale_of(w); }},
        {"plugin:window|inner_size",
         [](const json&, ViewRecord&, WindowRecord& w) -> Result<json> { return size_of(client_on_screen(w)); }},
        {"plugin:window|outer_size",
         [](const json&, ViewRecord&, WindowRecord& w) -> Result<json> { return size_of(outer_rect(w)); }},
        {"plugin:window|inner_position",
         [](const json&, ViewRecord&, WindowRecord& w) -> Result<json> {
             RECT client = client_on_screen(w);
             // Screen position of the client area's top-left corner, in pixels.
             return json{{"x", client.left}, {"y", client.top}};
         }},
        {"plugin:window|outer_position",
         [](const json&, ViewRecord&, WindowRecord& w) -> Result<json> {
             RECT outer = outer_rect(w);
             // Screen position of the frame's top-left corner, so it lies above and left of
             // inner_position when the window has a frame.
             return json{{"x", outer.left}, {"y", outer.top}};
         }},
        {"plugin:window|theme",
         [](const json&, ViewRecord&, WindowRecord& w) -> Result<json> {
             // Any shown theme other than Dark is reported as light.
             return shown_theme(w) == Theme::Dark ? "dark" : "light";
         }},
        {"plugin:window|get_all_windows",
         [](const json&, ViewRecord&, WindowRecord&) -> Result<json> {
             json labels = json::array();
             // Labels come out in map order, that is sorted by label.
             for (auto& [label, record] : state().windows) labels.push_back(label);
             return labels;
         }},
        // events
        {"plugin:event|listen",
         [](const json& arguments, ViewRecord&, WindowRecord&) -> Result<json> {
             // Only the event argument is checked and nothing is recorded; events reach a local
             // page through deliver_event whether or not it listened.
             if (!arguments.contains("event") || !arguments["event"].is_string())
                 return fail("invalid args `event` for command `listen`: missing required key");
             return nullptr;
         }},
        {"plugin:event|unlisten", [](const json&, ViewRecord&, WindowRecord&) -> Result<json> { return nullptr; }},
        // application information
        {"plugin:app|name",
         [](const json&, ViewRecord&, WindowRecord&) -> Result<json> { return state().context.package_info.name; }},
        {"plugin:app|version",
         [](const json&, ViewRecord&, WindowRecord&) -> Result<json> {
             // The version is answered as its text form.
             return state().context.package_info.version.text();
         }},
        {"plugin:app|identifier",
         [](const json&, ViewRecord&, WindowRecord&) -> Result<json> {
             return state().context.configuration.identifier;
         }},
        {"plugin:app|supports_multiple_windows",
         [](const json&, ViewRecord&, WindowRecord&) -> Result<json> { return true; }},
        // web views
        {"plugin:webview|get_all_webviews",
         [](const json&, ViewRecord&, WindowRecord&) -> Result<json> {
             json views = json::array();
             // Each view with its window's label, in the order of view labels.
             for (auto& [label, record] : state().views)
                 views.push_back({{"label", label}, {"windowLabel", record->window_label}});
             return views;
         }},
        {"plugin:webview|webview_position",
         [](const json&, ViewRecord& v, WindowRecord& w) -> Result<json> {
             // Stored positions are logical, so they are scaled by the window's factor: x 100 at
             // scale 1.5 answers 150.
             return json{{"x", v.position.x * scale_of(w)}, {"y", v.position.y * scale_of(w)}};
         }},
        {"plugin:webview|webview_size",
         [](const json&, ViewRecord& v, WindowRecord& w) -> Result<json> {
             // Scaled like webview_position: a width of 800 at scale 1.25 answers 1000.
             return json{{"width", v.size.width * scale_of(w)}, {"height", v.size.height * scale_of(w)}};
         }},
    };
    return table;
}

}  // namespace

Result<json> run_builtin(std::string_view command, const json& arguments, ViewRecord& view) {
    auto* window = find_window_record(view.window_label);
    // The view's window may already be gone; no built-in runs without one.
    if (!window) return fail("window `" + view.window_label + "` not found");
    // command is "plugin:SERVICE|NAME"
    auto bar = command.find('|');
    // Skips the seven characters of "plugin:" and takes up to the bar: "plugin:tray|set_icon" has
    // its bar at 11, giving "tray"; without a bar the service is empty.
    std::string_view service = command.substr(7, bar == std::string_view::npos ? 0 : bar - 7);
    // Tray commands get their own error, not the unsupported-command one below.
    if (service == "tray") return fail("plugin tray not found");
    const auto& table = builtins();
    auto found = table.find(command);
    // Any other command missing from the table, including one whose service is known, is refused
    // here.
    if (found == table.end()) return fail("command " + std::string(command) + " is not supported by this shell");
    return found->second(arguments, view, *window);
}

}  // namespace fwh::shell::win32
