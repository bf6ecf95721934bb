#pragma once
// The main window's two views: the title bar above, the content below.
#include "window_shell/window_shell.h"

namespace fwh {

inline constexpr double TITLEBAR_HEIGHT = 36.0;

struct ViewPlacement {
    shell::LogicalPosition position;
    shell::LogicalSize size;
};

struct MainLayout {
    ViewPlacement titlebar;
    ViewPlacement content;
};

// From the window's inner size in physical pixels and its scale factor.
MainLayout main_layout(shell::PhysicalSize inner, double scale);

}  // namespace fwh
