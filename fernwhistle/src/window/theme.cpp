/*
 * Reads the service's theme cookie through a view and stores it in AppliedTheme. Only a value that
 * differs from the stored one is pushed to every window's theme and to every window's and view's
 * background. "system" leaves the window theme unset and takes darkness from the main window's
 * current theme.
 */
#include "window/theme.h"

#include <vector>

#include "config/build_config.h"
#include "base/url.h"
#include "window/state.h"

namespace fwh {

std::string theme_from_cookies(const std::vector<shell::Cookie>& cookies) {
    for (const auto& cookie : cookies) {
        // Only the first "theme" cookie counts; any value but "system" or "dark" means light, and
        // no cookie at all means light too.
        if (cookie.name != "theme") continue;
        if (cookie.value == "system") return "system";
        if (cookie.value == "dark") return "dark";
        return "light";
    }
    return "light";
}

shell::WindowTheme parse_theme(std::string_view name) {
    if (name == "light") return shell::WindowTheme::Light;
    if (name == "dark") return shell::WindowTheme::Dark;
    return shell::WindowTheme::None;
}

bool is_dark_theme(shell::App app, std::string_view name) {
    // Empty, as before any theme is applied, counts as light.
    if (name.empty() || name == "light") return false;
    if (name == "dark") return true;
    // For "system" or any other name, dark only if the main window reports dark; a missing window
    // or failed query means light.
    auto main = shell::find_window(app, "main");
    if (!main) return false;
    auto theme = shell::window_theme(*main);
    return theme && *theme == shell::Theme::Dark;
}

void apply_saved_theme(shell::App app, shell::View view, shell::Responder answer) {
    std::string theme = "light";
    // An unparsable origin or a failed cookie read leaves "light".
    if (auto origin = url::parse(build::SERVICE_ORIGIN)) {
        if (auto cookies = shell::view_cookies_for_url(view, *origin)) theme = theme_from_cookies(*cookies);
    }

    bool changed = false;
    {
        auto applied = lock_mutex(AppliedTheme);
        changed = *applied != theme;
        if (changed) *applied = theme;
    }
    if (!changed) {
        answer.answer(nlohmann::json(theme));  // no window or view is touched
        return;
    }

    // Every window first gets the theme, then each window and view gets the matching background.
    for (const auto& window : shell::all_windows(app)) (void)shell::window_set_theme(window, parse_theme(theme));
    shell::Rgba colour = is_dark_theme(app, theme) ? DARK_BACKGROUND : LIGHT_BACKGROUND;
    for (const auto& window : shell::all_windows(app)) (void)shell::window_set_background(window, colour);
    for (const auto& each : shell::all_views(app)) (void)shell::view_set_background(each, colour);
    answer.answer(nlohmann::json(theme));
}

}  // namespace fwh
