#pragma once
// The setup step: the main window with its title bar and content views.
#include "window_shell/window_shell.h"

namespace fwh {

inline constexpr int SHOW_FALLBACK_DELAY_SECONDS = 3;

Result<> setup_shell(shell::App app);
void on_main_window_event(const shell::Window& main, const shell::WindowEvent& event);
void show_main_later(shell::Window main);

}  // namespace fwh
