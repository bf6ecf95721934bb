/*
 * Builds the main window hidden and without decorations, then places the content and title bar
 * views in it from main_layout. Setup stops at the first failing step and returns its error;
 * log-on start errors alone are ignored. Once both views exist, a handler re-places them on every
 * resize, and two detached threads start: the endless update checks and a timer that shows the
 * window. Only the content view carries the startup script and the navigation, new-window,
 * download and title handlers.
 */
#include "window/setup.h"

#include <chrono>
#include <thread>

#include "window_shell/logon_start_plugin.h"
#include "base/thread.h"
#include "window/downloads.h"
#include "window/layout.h"
#include "window/navigation.h"
#include "window/titles.h"
#include "window/updates.h"

namespace fwh {

namespace {

// Run in the content view at start-up; it sets a global the page's scripts can test.
constexpr const char* CONTENT_STARTUP_SCRIPT = "window.__FWH_DESKTOP__ = true;";

// Built invisible; show_main_later makes it visible after the delay.
shell::WindowDescription main_window_description() {
    return shell::WindowDescription{
        .label = "main",
        .title = "Fernwhistle",
        .inner_size = {1280, 800},
        .min_inner_size = shell::LogicalSize{1024, 700},
        .visible = false,
        .decorations = false,
        .centred = true,
    };
}

}  // namespace

Result<> setup_shell(shell::App app) {
    // Start at log-on is switched on again at every launch; its errors never stop setup.
    if (auto enabled = shell::logon_start_is_enabled(app); enabled && !*enabled) (void)shell::logon_start_enable(app);

    auto main = shell::build_window(app, main_window_description());
    if (!main) return std::unexpected(main.error());
    auto inner = shell::window_inner_size(*main);
    if (!inner) return std::unexpected(inner.error());
    auto scale = shell::window_scale_factor(*main);
    if (!scale) return std::unexpected(scale.error());
    // The layout comes from the real inner size: 1920×1200 physical pixels at scale 1.5 is
    // 1280×800 logical, giving content 1280×764 at y 36.
    MainLayout layout = main_layout(*inner, *scale);

    // The content view first: its page leads to the service, and the first
    // view to load waits for the engine's graphics set-up (about 100 ms).
    shell::ViewDescription content{
        .label = "content",
        .page = shell::LocalPage{"index.html"},
        .startup_script = CONTENT_STARTUP_SCRIPT,
        .on_navigation = on_navigation,
        .on_new_window = new_window_handler(app),
        .on_download = on_download,
        .on_document_title = on_content_title,
    };
    if (auto added = shell::add_child_view(*main, std::move(content), layout.content.position, layout.content.size);
        !added)
        return std::unexpected(added.error());

    shell::ViewDescription titlebar{.label = "titlebar", .page = shell::LocalPage{"titlebar.html"}};
    if (auto added = shell::add_child_view(*main, std::move(titlebar), layout.titlebar.position, layout.titlebar.size);
        !added)
        return std::unexpected(added.error());

    (void)shell::add_window_event_handler(
        *main, [main = *main](const shell::WindowEvent& event) { on_main_window_event(main, event); });
    // Detached, since run_update_checks never returns.
    spawn_detached([app] { run_update_checks(app); });
    // After SHOW_FALLBACK_DELAY_SECONDS the window is shown no matter what the pages have done.
    spawn_detached([main = *main] { show_main_later(main); });
    return {};
}

void on_main_window_event(const shell::Window& main, const shell::WindowEvent& event) {
    auto* resized = std::get_if<shell::Resized>(&event);
    if (!resized || resized->size.width == 0 || resized->size.height == 0) return;  // minimised: keep the views
    // If the scale cannot be read, 1.0 is used and physical pixels are taken as logical.
    double scale = shell::window_scale_factor(main).value_or(1.0);
    MainLayout layout = main_layout(resized->size, scale);
    // Views are looked up by label; a view that is not found keeps its old placement.
    if (auto titlebar = shell::find_view(shell::App{}, "titlebar")) {
        (void)shell::view_set_position(*titlebar, layout.titlebar.position);
        (void)shell::view_set_size(*titlebar, layout.titlebar.size);
    }
    if (auto content = shell::find_view(shell::App{}, "content")) {
        (void)shell::view_set_position(*content, layout.content.position);
        (void)shell::view_set_size(*content, layout.content.size);
    }
}

void show_main_later(shell::Window main) {
    std::this_thread::sleep_for(std::chrono::seconds(SHOW_FALLBACK_DELAY_SECONDS));
    (void)shell::window_show(main);
}

}  // namespace fwh
