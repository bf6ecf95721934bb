#pragma once
// The default window icon, made from the program's own icon.
#include <optional>

#include "platform/shell/app_context.h"

namespace fwh {

std::optional<shell::Icon> load_default_window_icon();

}  // namespace fwh
