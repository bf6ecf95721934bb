#pragma once
// Decoding a PNG icon into the shell's RGBA image.
#include <cstdint>
#include <optional>
#include <span>

#include "base/icon.h"

namespace fwh {

// The system's large-icon size, which window icons are made at.
inline constexpr int WINDOW_ICON_SIZE = 32;

// The PNG's pixels at size x size (scaled when the image has another size),
// rows top to bottom, red-green-blue-alpha; nothing when it does not decode.
std::optional<Icon> decode_png_icon(std::span<const std::uint8_t> png, int size = WINDOW_ICON_SIZE);

}  // namespace fwh
