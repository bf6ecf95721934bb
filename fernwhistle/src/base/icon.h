#pragma once
// A window icon as pixels: what the system's icon becomes before it reaches
// the window shell.
#include <cstdint>
#include <vector>

namespace fwh {

struct Icon {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;  // rows top to bottom, red-green-blue-alpha
};

}  // namespace fwh
