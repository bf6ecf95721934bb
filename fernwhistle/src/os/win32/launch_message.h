#pragma once
// The message in which a later launch hands itself to the running instance:
// the working directory, then each argument, each as UTF-8 ending in a zero
// byte.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "os/instance.h"

namespace fwh::instance::win32 {

// WM_COPYDATA's dwData for a launch message, "FWHL".
inline constexpr std::uintptr_t LAUNCH_MESSAGE_KIND = 0x4657484C;

// No launch needs more; anything larger is refused unread.
inline constexpr std::size_t LAUNCH_MESSAGE_LIMIT = 1 << 20;

std::vector<std::uint8_t> encode_launch(const Launch& launch);

// Nothing for a message that is not one encode_launch could have written: a
// last text without its zero byte, no working directory, text that is not
// UTF-8, or more than LAUNCH_MESSAGE_LIMIT bytes.
std::optional<Launch> decode_launch(std::span<const std::uint8_t> message);

}  // namespace fwh::instance::win32
