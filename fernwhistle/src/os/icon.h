#pragma once
// The default window icon, made from the program's own icon.
#include <optional>

#include "base/icon.h"

namespace fwh {

std::optional<Icon> load_default_window_icon();

}  // namespace fwh
