/*
 * Stands in for the web engine of the Windows shell, recording what the shell asks of each view.
 * Each RecordedView is shared by the engine's views list, the RecordingView handed to the shell
 * and the callbacks posted to the loop, so a record outlives its view. create_view and navigate
 * finish later through post_to_loop, as a real engine does, while cookies_for answers at once.
 * close marks the record closed and clears its events, so a completion that is already queued does
 * nothing.
 */
#include "recording_engine.h"

#include "window_shell/win32/backend.h"

namespace fwh::test {

namespace {

using shell::win32::EngineView;
using shell::win32::PixelRect;

// Only a raw pointer is kept here, because install_recording_engine hands ownership to the shell.
RecordingEngine* installed = nullptr;

class RecordingView final : public EngineView {
public:
    explicit RecordingView(std::shared_ptr<RecordedView> record) : record_(std::move(record)) {}

    // As a real engine: the main frame's navigation is asked about first and,
    // when it goes on, completes later.
    void navigate(const std::string& address) override {
        record_->navigations.push_back(address);
        auto& events = record_->setup.events;
        // A refused navigation is still listed in navigations but leaves address unchanged and
        // never completes.
        if (events.navigation_starting && !events.navigation_starting(address)) return;
        record_->address = address;
        // The record is captured by shared pointer, so the callback stays valid after the view is
        // closed and checks closed instead.
        shell::win32::post_to_loop([record = record_] {
            if (!record->closed && record->setup.events.navigation_completed)
                record->setup.events.navigation_completed();
        });
    }
    std::string address() const override { return record_->address; }
    void post_message(const std::string& json) override { record_->posted.push_back(json); }
    void set_bounds(PixelRect bounds) override {
        record_->bounds = bounds;
        SetWindowPos(record_->stand_in, HWND_BOTTOM, bounds.x, bounds.y, bounds.width, bounds.height, SWP_NOACTIVATE);
    }
    void set_visible(bool visible) override { record_->visible = visible; }
    void set_background(shell::Rgba colour) override { record_->background = colour; }
    void set_colour_scheme(shell::WindowTheme theme) override { record_->colour_scheme = theme; }
    void close() override {
        record_->closed = true;
        // Clearing the events stops any later callback from reaching the shell.
        record_->setup.events = {};
    }

private:
    std::shared_ptr<RecordedView> record_;
};

}  // namespace

void RecordingEngine::create_view(shell::win32::EngineViewSetup setup, shell::win32::ViewCreated created) {
    auto record = std::make_shared<RecordedView>();
    record->setup = std::move(setup);
    // The record starts from the setup's values, so later set_ calls show up as changes.
    record->bounds = record->setup.bounds;
    record->background = record->setup.background;
    record->colour_scheme = record->setup.colour_scheme;
    views.push_back(record);
    shell::win32::post_to_loop([record, created = std::move(created)] {
        const auto& b = record->bounds;
        record->stand_in =
            CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, b.x, b.y, b.width, b.height,
                            record->setup.parent, nullptr, GetModuleHandleW(nullptr), nullptr);
        created(std::make_unique<RecordingView>(record));
    });
}

void RecordingEngine::cookies_for(const std::string& address, shell::win32::CookiesDone done) {
    cookie_requests.push_back(address);
    // The map is in key order, so the first key that begins the address answers; done is called
    // exactly once either way.
    for (const auto& [beginning, list] : cookies)
        if (address.starts_with(beginning)) return done(list);
    // No matching key gives an empty list.
    done(std::vector<shell::Cookie>{});
}

// Valid only after install_recording_engine has run.
RecordingEngine& recording_engine() { return *installed; }

void install_recording_engine() {
    auto engine = std::make_unique<RecordingEngine>();
    installed = engine.get();
    shell::win32::use_engine(std::move(engine));
}

// Only a view's first navigation counts, so later navigations do not change which view matches;
// the earliest made view wins, and nullptr means none yet.
std::shared_ptr<RecordedView> view_loading(const std::string& suffix) {
    for (const auto& view : installed->views)
        if (!view->navigations.empty() && view->navigations.front().ends_with(suffix)) return view;
    return nullptr;
}

}  // namespace fwh::test
