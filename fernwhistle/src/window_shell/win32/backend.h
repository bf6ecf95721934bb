#pragma once
// Shared state of the Win32 backend. Everything here belongs to the event
// loop thread, except run_on_loop and ask_loop, which any thread may call.
#include <windows.h>

#include <functional>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "window_shell/window_shell.h"
#include "window_shell/win32/engine.h"

namespace fwh::shell::win32 {

// Local pages are served on this origin: a host that never resolves to the
// network here, answered by the program through the engine's request filter.
inline constexpr std::string_view PAGE_ORIGIN = "https://app.localhost";

struct ViewRecord {
    std::string label;
    std::string window_label;
    LogicalPosition position;
    LogicalSize size;
    bool fills_window = false;  // the one view of a page window
    NavigationHandler on_navigation;
    NewWindowHandler on_new_window;
    DownloadHandler on_download;
    DocumentTitleHandler on_document_title;
    Rgba background{253, 253, 253, 255};
    std::unique_ptr<EngineView> engine;  // null until the engine has made it
    std::string first_address;           // loaded once the engine view stands
    bool first_page_loaded = false;
    // Main-frame addresses the navigation policy refused: their document
    // requests are answered by the program, so none reaches its host.
    std::set<std::string> refused;
};

struct WindowRecord {
    std::string label;
    HWND hwnd = nullptr;
    bool frameless = false;
    std::optional<LogicalSize> min_inner_size;
    std::vector<std::string> views;
    std::vector<WindowEventHandler> event_handlers;
    WindowTheme theme = WindowTheme::None;
    Rgba background{253, 253, 253, 255};
    HBRUSH brush = nullptr;
    PhysicalSize last_size;
    bool reveal_waiting = false;  // a show waiting for the views' first pages
};

struct ShellState {
    AppContext context;
    CommandHandler command_handler = nullptr;
    SetupStep setup_step = nullptr;
    std::vector<PluginPtr> plugins;
    // The web hosts whose documents a main frame with a navigation handler loads.
    std::set<std::string, std::less<>> internal_web_hosts;
    std::unique_ptr<Engine> engine;
    std::string invoke_key;
    std::string bridge_script;  // the page API, this launch's key and the relay
    std::map<std::string, std::unique_ptr<WindowRecord>, std::less<>> windows;
    std::map<std::string, std::unique_ptr<ViewRecord>, std::less<>> views;
};

ShellState& state();

// ---- the event loop thread ------------------------------------------------------

// Creates the loop's message window on the calling thread, which becomes the
// loop thread.
Result<> create_loop();
bool on_loop_thread();
// Runs fn on the loop thread: at once when called there, else posted to the
// message window (in the order posted).
void run_on_loop(std::function<void()> fn);

template <class T>
T ask_loop(std::function<T()> fn) {
    if (on_loop_thread()) return fn();
    auto promise = std::make_shared<std::promise<T>>();
    auto answer = promise->get_future();
    run_on_loop([promise, fn = std::move(fn)] { promise->set_value(fn()); });
    return answer.get();
}

// Dispatches messages until the last window has closed; answers the exit code.
int run_loop();
// Queues fn behind the messages already waiting, from any thread (also the
// loop's own).
void post_to_loop(std::function<void()> fn);

WindowRecord* find_window_record(std::string_view label);
ViewRecord* find_view_record(std::string_view label);
WindowRecord* window_of_hwnd(HWND hwnd);

// ---- pieces of the backend ------------------------------------------------------

Result<WindowRecord*> create_window(const WindowDescription& description);
Result<ViewRecord*> create_view(WindowRecord& window, ViewDescription description, LogicalPosition position,
                                LogicalSize size, bool fills_window);
void destroy_view(ViewRecord& view);
double scale_of(const WindowRecord& window);
void layout_views(WindowRecord& window);
void reveal_window(WindowRecord& window);
void reveal_when_loaded(WindowRecord& window);
void view_first_page_loaded(ViewRecord& view);
void close_window(WindowRecord& window);
void dispatch_window_event(WindowRecord& window, const WindowEvent& event);
Theme system_theme();
Theme shown_theme(const WindowRecord& window);
void apply_theme(WindowRecord& window);

bool is_local_address(std::string_view address);
std::string make_invoke_key();
std::string make_bridge_script(const std::string& key, const std::vector<std::string_view>& api_scripts);
EngineViewEvents view_events(const std::string& label);
void deliver_event(ViewRecord& view, std::string_view event, std::string_view json_payload);
void receive_message(ViewRecord& view, const std::string& message, const std::string& source);
Result<nlohmann::json> run_builtin(std::string_view command, const nlohmann::json& arguments, ViewRecord& view);

// Frameless windows: which part of the window a point is over.
LRESULT frameless_hit_test(HWND hwnd, POINT screen_point);

}  // namespace fwh::shell::win32
