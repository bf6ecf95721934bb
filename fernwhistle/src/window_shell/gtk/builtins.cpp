// The shell's built-in services that local pages use: window operations and
// queries, event subscriptions, application information, web view queries.
#include <map>

#include "window_shell/gtk/backend.h"

namespace fwh::shell::gtk {

namespace {

using json = nlohmann::json;
using Builtin = Result<json> (*)(const json& arguments, ViewRecord& view, WindowRecord& window);

// Reads the window's GDK state bits. Before the widget is realized there is no GdkWindow, so the
// empty state is returned and every flag reads as unset instead of a null window being queried.
GdkWindowState window_state(WindowRecord& window) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window.window));
    return gdk ? gdk_window_get_state(gdk) : GdkWindowState{};
}

// True when the given bit is set in the window state. The minimized, fullscreen and always-on-top
// queries use it, so all three read false for a window that is not yet realized.
bool has_state(WindowRecord& window, GdkWindowState flag) { return (window_state(window) & flag) != 0; }

// Multiplies logical sizes by the scale factor and truncates each result toward zero. For example,
// 801 by 600 at scale 1.5 gives width 1201 (from 1201.5) and height 900.
json size_of(int width, int height, double scale) {
    return {{"width", static_cast<int>(width * scale)}, {"height", static_cast<int>(height * scale)}};
}

// The command table is built once, on the first call, as a function-local static. std::less<> lets
// run_builtin look up a string_view command without building a std::string. Each entry gets the
// raw arguments, the calling view and that view's window, and returns a JSON value or an error.
const std::map<std::string, Builtin, std::less<>>& builtins() {
    static const std::map<std::string, Builtin, std::less<>> table = {
        // window operations
        {"plugin:window|close",
         [](const json&, ViewRecord&, WindowRecord& w) -> Result<json> {
             close_window(w);
             return nullptr;
         }},
        {"plugin:window|minimize",
         [](const json&, ViewRecord&, WindowRecord& w) -> Result<json> {
             gtk_window_iconify(w.window);
             return nullptr;
         }},
        {"plugin:window|toggle_maximize",
         [](const json&, ViewRecord&, WindowRecord& w) -> Result<json> {
             toggle_maximize(w);
             return nullptr;
         }},
        {"plugin:window|internal_toggle_maximize",
         [](const json&, ViewRecord&, WindowRecord& w) -> Result<json> {
             // The toggle happens only when the window is resizable. Otherwise the command does
             // nothing and still succeeds with null.
             if (gtk_window_get_resizable(w.window)) toggle_maximize(w);
             return nullptr;
         }},
        {"plugin:window|start_dragging",
         [](const json&, ViewRecord&, WindowRecord& w) -> Result<json> {
             start_window_move(w);
             return nullptr;
         }},
        {"plugin:window|internal_drag_areas",
         [](const json& arguments, ViewRecord& v, WindowRecord&) -> Result<json> {
             // A parse error is passed back unchanged and leaves the view's earlier areas in
             // place. On success the new list replaces the old one entirely rather than adding to
             // it.
             auto areas = parse_drag_areas(arguments);
             if (!areas) return std::unexpected(areas.error());
             v.drag_areas = std::move(*areas);
             return nullptr;
         }},
        // window queries
        {"plugin:window|is_maximized",
         [](const json&, ViewRecord&, WindowRecord& w) -> Result<json> {
             // The GTK getters return gboolean. The cast makes the JSON value a true boolean
             // rather than the integer 0 or 1.
             return static_cast<bool>(gtk_window_is_maximized(w.window));
         }},
        {"plugin:window|is_minimized",
         [](const json&, ViewRecord&, WindowRecord& w) -> Result<json> {
             return has_state(w, GDK_WINDOW_STATE_ICONIFIED);
         }},
        {"plugin:window|is_fullscreen",
         [](const json&, ViewRecord&, WindowRecord& w) -> Result<json> {
             return has_state(w, GDK_WINDOW_STATE_FULLSCREEN);
         }},
        {"plugin:window|is_focused",
         [](const json&, ViewRecord&, WindowRecord& w) -> Result<json> {
             return static_cast<bool>(gtk_window_is_active(w.window));
         }},
        {"plugin:window|is_visible",
         [](const json&, ViewRecord&, WindowRecord& w) -> Result<json> {
             return static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(w.window)));
         }},
        {"plugin:window|is_decorated",
         [](const json&, ViewRecord&, WindowRecord& w) -> Result<json> {
             return static_cast<bool>(gtk_window_get_decorated(w.window));
         }},
        {"plugin:window|is_resizable",
         [](const json&, ViewRecord&, WindowRecord& w) -> Result<json> {
             return static_cast<bool>(gtk_window_get_resizable(w.window));
         }},
        {"plugin:window|is_maximizable",
         [](const json&, ViewRecord&, WindowRecord& w) -> Result<json> {
             return static_cast<bool>(gtk_window_get_resizable(w.window));
         }},
        {"plugin:window|is_minimizable", [](const json&, ViewRecord&, WindowRecord&) -> Result<json> { return true; }},
        {"plugin:window|is_closable",
         [](const json&, ViewRecord&, WindowRecord& w) -> Result<json> {
             return static_cast<bool>(gtk_window_get_deletable(w.window));
         }},
        {"plugin:window|is_enabled",
         [](const json&, ViewRecord&, WindowRecord& w) -> Result<json> {
             return static_cast<bool>(gtk_widget_get_sensitive(GTK_WIDGET(w.window)));
         }},
        {"plugin:window|is_always_on_top",
         [](const json&, ViewRecord&, WindowRecord& w) -> Result<json> {
             return has_state(w, GDK_WINDOW_STATE_ABOVE);
         }},
        {"plugin:window|title",
         [](const json&, ViewRecord&, WindowRecord& w) -> Result<json> {
             const char* title = gtk_window_get_title(w.window);
             // GTK gives null for a window whose title was never set, and that reads here as an
             // empty string.
             return std::string(title ? title : "");
         }},
        {"plugin:window|scale_factor",
         [](const json&, ViewRecord&, WindowRecord& w) -> Result<json> { return scale_of(w); }},
        {"plugin:window|inner_size",
         [](const json&, ViewRecord&, WindowRecord& w) -> Result<json> {
             int width = 0, height = 0;
             gtk_window_get_size(w.window, &width, &height);
             // The size goes through size_of, so it comes back in scaled units as whole numbers.
             return size_of(width, height, scale_of(w));
         }},
        {"plugin:window|outer_size",
         [](const json&, ViewRecord&, WindowRecord& w) -> Result<json> {
             int width = 0, height = 0;
             gtk_window_get_size(w.window, &width, &height);
             return size_of(width, height, scale_of(w));
         }},
        {"plugin:window|inner_position",
         [](const json&, ViewRecord&, WindowRecord& w) -> Result<json> {
             int x = 0, y = 0;
             gtk_window_get_position(w.window, &x, &y);
             // Unlike sizes, positions are scaled without truncation and may be fractional. For
             // example, x = 101 at scale 1.5 gives 151.5.
             return json{{"x", x * scale_of(w)}, {"y", y * scale_of(w)}};
         }},
        {"plugin:window|outer_position",
         [](const json&, ViewRecord&, WindowRecord& w) -> Result<json> {
             int x = 0, y = 0;
             gtk_window_get_position(w.window, &x, &y);
             return json{{"x", x * scale_of(w)}, {"y", y * scale_of(w)}};
         }},
        {"plugin:window|theme",
         [](const json&, ViewRecord&, WindowRecord& w) -> Result<json> {
             // An explicit Dark or Light window theme wins. Any other value falls back to the
             // system theme, so the answer is either "dark" or "light".
             Theme theme = w.theme == WindowTheme::Dark    ? Theme::Dark
                           : w.theme == WindowTheme::Light ? Theme::Light
                                                           : system_theme();
             return theme == Theme::Dark ? "dark" : "light";
         }},
        {"plugin:window|get_all_windows",
         [](const json&, ViewRecord&, WindowRecord&) -> Result<json> {
             json labels = json::array();
             // Returns one label for each window record held in the shell state, with no
             // filtering.
             for (auto& [label, record] : state().windows) labels.push_back(label);
             return labels;
         }},
        // events
        {"plugin:event|listen",
         [](const json& arguments, ViewRecord&, WindowRecord&) -> Result<json> {
             // Only checks that an event name is present and is a string. No subscription is
             // recorded here, and unlisten below simply succeeds.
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
             // The package version is sent as its text form, not as separate numbers.
             return state().context.package_info.version.text();
         }},
        {"plugin:app|identifier",
         [](const json&, ViewRecord&, WindowRecord&) -> Result<json> {
             return state().context.configuration.identifier;
         }},
        {"plugin:app|shell_version",
         [](const json&, ViewRecord&, WindowRecord&) -> Result<json> {
             // Reports the version of the running WebKit library as three numbers joined by dots,
             // read at call time.
             return std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) +
                    "." + std::to_string(webkit_get_micro_version());
         }},
        {"plugin:app|supports_multiple_windows",
         [](const json&, ViewRecord&, WindowRecord&) -> Result<json> { return true; }},
        // web views
        {"plugin:webview|get_all_webviews",
         [](const json&, ViewRecord&, WindowRecord&) -> Result<json> {
             json views = json::array();
             // Each entry pairs a view's label with the label of the window that holds it.
             for (auto& [label, record] : state().views)
                 views.push_back({{"label", label}, {"windowLabel", record->window_label}});
             return views;
         }},
        {"plugin:webview|webview_position",
         [](const json&, ViewRecord& v, WindowRecord& w) -> Result<json> {
             // The view position is stored unscaled and scaled here the same way as window
             // positions, so it may be fractional.
             return json{{"x", v.position.x * scale_of(w)}, {"y", v.position.y * scale_of(w)}};
         }},
        {"plugin:webview|webview_size",
         [](const json&, ViewRecord& v, WindowRecord& w) -> Result<json> {
             // The stored view size is truncated to ints before scaling, then truncated again by
             // size_of.
             return size_of(static_cast<int>(v.size.width), static_cast<int>(v.size.height), scale_of(w));
         }},
    };
    return table;
}

}  // namespace

// First looks up the view's window, so a command from a view whose window record is gone fails
// before any dispatch. Next it rejects the tray service. It then dispatches on the full command
// string.
Result<json> run_builtin(std::string_view command, const json& arguments, ViewRecord& view) {
    auto* window = find_window_record(view.window_label);
    if (!window) return fail("window `" + view.window_label + "` not found");
    // command is "plugin:SERVICE|NAME"
    auto bar = command.find('|');
    // Takes the text between the seven-character "plugin:" prefix and the bar. For example,
    // "plugin:window|close" gives "window". A command with no bar gives an empty service.
    std::string_view service = command.substr(7, bar == std::string_view::npos ? 0 : bar - 7);
    // Tray commands get their own error, distinct from the generic unsupported-command message
    // below.
    if (service == "tray") return fail("plugin tray not found");
    const auto& table = builtins();
    auto found = table.find(command);
    if (found == table.end()) return fail("command " + std::string(command) + " is not supported by this shell");
    return found->second(arguments, view, *window);
}

}  // namespace fwh::shell::gtk
