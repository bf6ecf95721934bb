// The window shell's backend for the Windows unit tests of the window logic:
// a shell with no window, as the GTK backend is to the Linux unit tests before
// a shell is built. Every window and view operation answers that there is
// none; events go nowhere.
#include "window_shell/window_shell.h"

#include <cstdlib>

namespace fwh::shell {

namespace {

// The one error every failing operation returns, so callers' error paths get a message naming the
// cause.
Error no_window() { return Error{"no window shell in these tests"}; }

}  // namespace

// The builder calls keep what they are given, so setup code that configures a builder runs as with
// a real shell; build_shell ignores the builder entirely.
ShellBuilder new_shell_builder() { return {}; }
void add_plugin(ShellBuilder& builder, PluginPtr plugin) { builder.plugins.push_back(std::move(plugin)); }
void set_command_handler(ShellBuilder& builder, CommandHandler handler) { builder.command_handler = handler; }
void set_setup_step(ShellBuilder& builder, SetupStep step) { builder.setup_step = step; }
void set_internal_web_hosts(ShellBuilder& builder, std::vector<std::string> hosts) {
    builder.internal_web_hosts = std::move(hosts);
}
// Building a shell always fails with no_window, whatever the builder and context hold.
Result<BuiltShell> build_shell(ShellBuilder, AppContext) { return std::unexpected(no_window()); }
// std::_Exit ends the process with code 0 at once, running no atexit handlers or static
// destructors.
void run_shell(BuiltShell) { std::_Exit(0); }

Result<Window> build_window(App, WindowDescription) { return std::unexpected(no_window()); }
Result<Window> build_window_with_view(App, WindowWithView) { return std::unexpected(no_window()); }
// Lookups answer with nothing rather than an error: no window or view for any label, and empty
// lists.
std::optional<Window> find_window(App, std::string_view) { return std::nullopt; }
std::vector<Window> all_windows(App) { return {}; }
Result<Window> window_of_view(const View&) { return std::unexpected(no_window()); }

// Every window operation fails the same way, including registering an event handler, so no handler
// is ever kept or called.
Result<> window_show(const Window&) { return std::unexpected(no_window()); }
Result<> window_show_when_loaded(const Window&) { return std::unexpected(no_window()); }
Result<> window_hide(const Window&) { return std::unexpected(no_window()); }
Result<> window_close(const Window&) { return std::unexpected(no_window()); }
Result<> window_unminimize(const Window&) { return std::unexpected(no_window()); }
Result<> window_set_focus(const Window&) { return std::unexpected(no_window()); }
Result<> window_set_title(const Window&, std::string) { return std::unexpected(no_window()); }
Result<> window_set_theme(const Window&, WindowTheme) { return std::unexpected(no_window()); }
Result<Theme> window_theme(const Window&) { return std::unexpected(no_window()); }
Result<> window_set_background(const Window&, Rgba) { return std::unexpected(no_window()); }
Result<PhysicalSize> window_inner_size(const Window&) { return std::unexpected(no_window()); }
Result<double> window_scale_factor(const Window&) { return std::unexpected(no_window()); }
Result<> add_window_event_handler(const Window&, WindowEventHandler) { return std::unexpected(no_window()); }

Result<View> add_child_view(const Window&, ViewDescription, LogicalPosition, LogicalSize) {
    return std::unexpected(no_window());
}
std::optional<View> find_view(App, std::string_view) { return std::nullopt; }
std::vector<View> all_views(App) { return {}; }
Result<> view_set_position(const View&, LogicalPosition) { return std::unexpected(no_window()); }
Result<> view_set_size(const View&, LogicalSize) { return std::unexpected(no_window()); }
Result<> view_set_background(const View&, Rgba) { return std::unexpected(no_window()); }
// View operations, cookie lookups and messages to a label all fail, as no view can exist.
Result<std::vector<Cookie>> view_cookies_for_url(const View&, const url::Url&) { return std::unexpected(no_window()); }

Result<> emit_to_label(App, std::string_view, std::string_view, std::string_view) {
    return std::unexpected(no_window());
}
// There is nothing to release, so this returns at once.
void shell_cleanup_before_exit() {}

}  // namespace fwh::shell
