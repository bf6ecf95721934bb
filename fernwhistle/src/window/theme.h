#pragma once
// The service's "theme" cookie, applied to every window and view.
#include <string>
#include <string_view>

#include "window_shell/window_shell.h"

namespace fwh {

inline constexpr shell::Rgba DARK_BACKGROUND{9, 9, 11, 255};
inline constexpr shell::Rgba LIGHT_BACKGROUND{253, 253, 253, 255};

// Body of the saved_theme task: reads the cookie through the calling view,
// applies a changed theme and answers the ThemeName.
void apply_saved_theme(shell::App app, shell::View view, shell::Responder answer);

// The ThemeName that a cookie list means: the first "theme" cookie decides.
std::string theme_from_cookies(const std::vector<shell::Cookie>& cookies);

shell::WindowTheme parse_theme(std::string_view name);
bool is_dark_theme(shell::App app, std::string_view name);

}  // namespace fwh
