#pragma once
// The engine seam of the Windows shell: the web engine behind each view. The
// shell speaks to a view's engine through EngineView and hears from it
// through EngineViewEvents; the real engine is WebView2 (webview2_engine.cpp),
// and tests put a recording stand-in in its place.
//
// Everything here runs on the event loop thread: the engine calls the events
// there, and the shell calls the engine there.
#include <windows.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "window_shell/local_pages.h"
#include "window_shell/window_shell.h"

namespace fwh::shell::win32 {

// A view's place in its window's client area, in physical pixels.
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// A download as the engine starts it; the shell may change the destination
// or cancel it.
struct DownloadStart {
    std::string address;
    std::filesystem::path destination;
    bool cancel = false;
};

struct DownloadEnd {
    std::string address;
    std::optional<std::filesystem::path> path;
    bool success = false;
};

// What one view's engine reports to the shell.
struct EngineViewEvents {
    // A navigation of the main frame is about to start (again for each
    // redirect); false cancels it.
    std::function<bool(const std::string& address)> navigation_starting;
    // A request of the main frame's document that the engine is about to make:
    // false answers it in the program, so it never reaches its host.
    std::function<bool(const std::string& address)> document_request;
    // A request on the local origin, answered from the local pages.
    std::function<LocalResponse(const std::string& address)> local_request;
    std::function<void(const std::string& address)> new_window_requested;
    // A message from the top frame's document at source.
    std::function<void(const std::string& message, const std::string& source)> message_received;
    std::function<void(const std::string& title)> title_changed;
    std::function<void()> navigation_completed;
    std::function<void(DownloadStart&)> download_starting;
    std::function<void(const DownloadEnd&)> download_finished;
};

// What one view needs before its first page.
struct EngineViewSetup {
    HWND parent = nullptr;
    PixelRect bounds;
    Rgba background{253, 253, 253, 255};
    WindowTheme colour_scheme = WindowTheme::None;
    // Added on document creation, in order: the bridge (local pages only)
    // and the view's start-up script.
    std::vector<std::string> document_scripts;
    EngineViewEvents events;
};

class EngineView {
public:
    virtual ~EngineView() = default;
    virtual void navigate(const std::string& address) = 0;
    // The top frame's current address.
    virtual std::string address() const = 0;
    // A JSON message to the top frame's document.
    virtual void post_message(const std::string& json) = 0;
    virtual void set_bounds(PixelRect bounds) = 0;
    virtual void set_visible(bool visible) = 0;
    virtual void set_background(Rgba colour) = 0;
    virtual void set_colour_scheme(WindowTheme theme) = 0;
    // Ends the view; no event arrives after it.
    virtual void close() = 0;
};

using CookiesDone = std::function<void(Result<std::vector<Cookie>>)>;
using ViewCreated = std::function<void(Result<std::unique_ptr<EngineView>>)>;

class Engine {
public:
    virtual ~Engine() = default;
    // Creates a view; created runs on the loop once it stands, or with the
    // reason it cannot.
    virtual void create_view(EngineViewSetup setup, ViewCreated created) = 0;
    // The cookies that the engine would send to address; done runs on the loop.
    virtual void cookies_for(const std::string& address, CookiesDone done) = 0;
};

// The WebView2 engine: its loader from beside the executable, its user data
// under the user's local application data folder, named by identifier. An
// error says what is missing (the loader, or the WebView2 Runtime).
Result<std::unique_ptr<Engine>> load_webview2_engine(const std::string& identifier);

// Puts an engine in place of WebView2 for the next build_shell (tests).
void use_engine(std::unique_ptr<Engine> engine);

}  // namespace fwh::shell::win32
