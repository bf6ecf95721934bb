#pragma once
// A stand-in for the web engine behind the Windows shell's engine seam. It
// records what the shell asks of each view and lets a test raise the events
// that a real engine would. Views and page loads complete later on the event
// loop, as a real engine's do. Each view is stood for by a plain child window
// at its bounds, so the window's stacking can be checked.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "window_shell/win32/engine.h"

namespace fwh::test {

struct RecordedView {
    shell::win32::EngineViewSetup setup;
    HWND stand_in = nullptr;
    std::vector<std::string> navigations;
    std::string address;
    std::vector<std::string> posted;
    shell::win32::PixelRect bounds;
    bool visible = true;
    shell::Rgba background{0, 0, 0, 0};
    shell::WindowTheme colour_scheme = shell::WindowTheme::None;
    bool closed = false;
};

class RecordingEngine final : public shell::win32::Engine {
public:
    void create_view(shell::win32::EngineViewSetup setup, shell::win32::ViewCreated created) override;
    void cookies_for(const std::string& address, shell::win32::CookiesDone done) override;

    // Every view made, in the order asked for.
    std::vector<std::shared_ptr<RecordedView>> views;
    // The cookies answered for an address, by its beginning.
    std::map<std::string, std::vector<shell::Cookie>> cookies;
    std::vector<std::string> cookie_requests;
};

// The one stand-in of this process, put in place by install_recording_engine.
RecordingEngine& recording_engine();
void install_recording_engine();

// The recorded view whose first navigation went to an address ending in suffix.
std::shared_ptr<RecordedView> view_loading(const std::string& suffix);

}  // namespace fwh::test
