/*
 * Splits the window's logical area, physical pixels over scale, into the title bar strip and the
 * content beneath it.
 */
#include "window/layout.h"

#include <algorithm>

namespace fwh {

MainLayout main_layout(shell::PhysicalSize inner, double scale) {
    double width = inner.width / scale;
    double height = inner.height / scale;
    // A window shorter than the title bar gives the content zero height, never a negative one.
    return MainLayout{
        .titlebar = {{0, 0}, {width, TITLEBAR_HEIGHT}},
        .content = {{0, TITLEBAR_HEIGHT}, {width, std::max(height - TITLEBAR_HEIGHT, 0.0)}},
    };
}

}  // namespace fwh
