#pragma once
// The desktop window shell: windows with embedded web views, the page bridge,
// local pages, and the one event loop that runs the program.
//
// Windows and views are named by label. Handles are labels, so they may be
// copied to any thread; every operation that touches a window or view runs on
// the event loop thread. Called on that thread an operation runs at once;
// called elsewhere, setters are posted to the loop and queries are posted and
// waited for.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "window_shell/app_context.h"
#include "base/url.h"

namespace fwh::shell {

// ---- handles ---------------------------------------------------------------

// The application handle. There is one shell per process; the handle only
// says that it has been built.
struct App {};

struct Window {
    std::string label;
};

struct View {
    std::string label;
};

// ---- values ----------------------------------------------------------------

struct PhysicalSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct LogicalSize {
    double width = 0;
    double height = 0;
};

struct LogicalPosition {
    double x = 0;
    double y = 0;
};

struct Rgba {
    std::uint8_t r, g, b, a;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

// A window's theme setting; None follows the system's theme.
enum class WindowTheme { Light, Dark, None };

// The theme a window currently shows.
enum class Theme { Light, Dark };

struct Cookie {
    std::string name;
    std::string value;
};

// ---- handlers ---------------------------------------------------------------

// A view's navigations; true lets the navigation go on. The handler is asked
// about every address that is not http or https at its navigation, and about
// a main-frame navigation to a web host outside the shell's internal web hosts
// (see set_internal_web_hosts) once the shell has stopped it, before any
// request was sent; its answer is then not used. Main-frame navigations to the
// internal web hosts, and frames' navigations to any web host, go on without
// it.
using NavigationHandler = std::function<bool(const url::Url&)>;

// The page's requested pop-up features; the program never reads them.
struct WindowFeatures {};

enum class NewWindowResponse { Deny };
using NewWindowHandler = std::function<NewWindowResponse(const url::Url&, const WindowFeatures&)>;

struct DownloadRequested {
    url::Url url;
    std::filesystem::path destination;  // proposed by the engine; the handler may replace it
};

struct DownloadFinished {
    url::Url url;
    std::optional<std::filesystem::path> path;
    bool success = false;
    // The engine made the file at path for this download: nothing was there
    // before it. Only such a file may be removed when the download fails.
    bool created = false;
};

using DownloadEvent = std::variant<DownloadRequested, DownloadFinished>;

// Answers true to let the download go on.
using DownloadHandler = std::function<bool(const View&, DownloadEvent&)>;

using DocumentTitleHandler = std::function<void(const View&, std::string title)>;

struct Resized {
    PhysicalSize size;
};
struct Moved {};
struct CloseRequested {};
struct Destroyed {};
struct Focused {
    bool focused;
};
struct ScaleFactorChanged {
    double scale_factor;
};
struct ThemeChanged {
    Theme theme;
};

using WindowEvent = std::variant<Resized, Moved, CloseRequested, Destroyed, Focused, ScaleFactorChanged, ThemeChanged>;
using WindowEventHandler = std::function<void(const WindowEvent&)>;

// ---- descriptions -----------------------------------------------------------

struct WindowDescription {
    std::string label;
    std::string title;
    LogicalSize inner_size;
    std::optional<LogicalSize> min_inner_size;
    bool visible = true;
    bool decorations = true;
    bool centred = false;
    WindowTheme theme = WindowTheme::None;
    std::optional<Rgba> background;
};

// What a view shows first: a local page (a path relative to the local origin)
// or an outside address.
struct LocalPage {
    std::string path;
};
using ViewPage = std::variant<LocalPage, url::Url>;

struct ViewDescription {
    std::string label;
    ViewPage page;
    // Runs at the start of every document of the view's main frame, never in subframes.
    std::optional<std::string> startup_script;
    std::optional<Rgba> background;
    NavigationHandler on_navigation;
    NewWindowHandler on_new_window;
    DownloadHandler on_download;
    DocumentTitleHandler on_document_title;
};

// A window with one view of the same label, filling it.
struct WindowWithView {
    WindowDescription window;
    ViewDescription view;
};

// ---- commands from pages ----------------------------------------------------

// The means to answer one command call, once, from any thread. Dropping it
// unanswered leaves the page's promise pending.
class Responder {
public:
    using Deliver = std::function<void(Result<nlohmann::json>)>;
    explicit Responder(Deliver deliver);
    // Only the first answer is delivered.
    void answer(Result<nlohmann::json> answer);

private:
    struct Once;
    std::shared_ptr<Once> once_;
};

struct CommandRequest {
    std::string command;
    nlohmann::json arguments;  // an object, possibly empty
    View view;
    App app;
    Responder responder;
};

// Answers true when it took over the request (answered it, or handed it to a
// task that will); false leaves it to the shell, which answers that the
// command is unknown.
using CommandHandler = bool (*)(CommandRequest& request);

// Setup step, called once on the event loop's first event.
using SetupStep = Result<> (*)(App app);

void answer_command(CommandRequest& request, Result<nlohmann::json> answer);

// Reads one named argument; a missing or ill-typed one is the shell's
// argument error, naming the argument and the command.
Result<std::string> command_argument_string(const CommandRequest& request, std::string_view name);
Result<bool> command_argument_bool(const CommandRequest& request, std::string_view name);

// ---- plugins and builder ----------------------------------------------------

// What a plugin gets when the shell initialises it.
struct PluginInit {
    App app;
    const AppContext& context;
    const nlohmann::json* section;  // its section of the plugin configuration, or null
    // Runs a function on the event loop thread.
    std::function<void(std::function<void()>)> post_to_loop;
};

// A service registered with the shell; initialised in registration order.
struct Plugin {
    std::string name;
    std::function<Result<>(const PluginInit&)> initialise;
};
using PluginPtr = std::shared_ptr<Plugin>;

struct ShellBuilder {
    std::vector<PluginPtr> plugins;
    CommandHandler command_handler = nullptr;
    SetupStep setup_step = nullptr;
    std::vector<std::string> internal_web_hosts;
};

ShellBuilder new_shell_builder();
void add_plugin(ShellBuilder& builder, PluginPtr plugin);
void set_command_handler(ShellBuilder& builder, CommandHandler handler);
void set_setup_step(ShellBuilder& builder, SetupStep step);
// The http and https hosts (exact host texts: lower case, ASCII form, no
// port) whose documents the main frame of a view with a navigation handler may
// load. A main-frame request to any other web host, of any method and at any
// hop of a redirect, is never sent; this holds from the first navigation of
// every such view.
void set_internal_web_hosts(ShellBuilder& builder, std::vector<std::string> hosts);

struct BuiltShell {
    App app;
};

// Creates the event loop on the calling thread (which must be the process's
// first), registers the built-in services and initialises the plugins in order.
Result<BuiltShell> build_shell(ShellBuilder builder, AppContext context);

// Runs the event loop; the process ends from inside it, with exit code 0 when
// the last window has closed.
[[noreturn]] void run_shell(BuiltShell shell);

// ---- windows ------------------------------------------------------------------

Result<Window> build_window(App app, WindowDescription description);
Result<Window> build_window_with_view(App app, WindowWithView settings);
std::optional<Window> find_window(App app, std::string_view label);
std::vector<Window> all_windows(App app);
Result<Window> window_of_view(const View& view);

Result<> window_show(const Window& window);
// Shows the window; a first showing waits (1 s at most) until each of its
// views has loaded its first page, so no part of it appears blank.
Result<> window_show_when_loaded(const Window& window);
Result<> window_hide(const Window& window);
Result<> window_close(const Window& window);
Result<> window_unminimize(const Window& window);
Result<> window_set_focus(const Window& window);
Result<> window_set_title(const Window& window, std::string title);
Result<> window_set_theme(const Window& window, WindowTheme theme);
Result<Theme> window_theme(const Window& window);
Result<> window_set_background(const Window& window, Rgba colour);
Result<PhysicalSize> window_inner_size(const Window& window);
Result<double> window_scale_factor(const Window& window);
Result<> add_window_event_handler(const Window& window, WindowEventHandler handler);

// ---- views ----------------------------------------------------------------------

Result<View> add_child_view(const Window& window, ViewDescription description, LogicalPosition position,
                            LogicalSize size);
std::optional<View> find_view(App app, std::string_view label);
std::vector<View> all_views(App app);
Result<> view_set_position(const View& view, LogicalPosition position);
Result<> view_set_size(const View& view, LogicalSize size);
Result<> view_set_background(const View& view, Rgba colour);

// Must not be called on the event loop thread: it waits for the loop.
Result<std::vector<Cookie>> view_cookies_for_url(const View& view, const url::Url& address);

// ---- pages ------------------------------------------------------------------------

// Sends the event to every view whose label equals label, payload as JSON
// data (never spliced into script text).
Result<> emit_to_label(App app, std::string_view label, std::string_view event, std::string_view json_payload);

// The shell's clean-up just before the process exits for an installer.
void shell_cleanup_before_exit();

// The shell's local origin (scheme, host) for pages of LocalPageTable.
inline constexpr std::string_view LOCAL_SCHEME = "fernwhistle";
inline constexpr std::string_view LOCAL_HOST = "app.localhost";
inline constexpr std::string_view LOCAL_ORIGIN = "fernwhistle://app.localhost";

}  // namespace fwh::shell
