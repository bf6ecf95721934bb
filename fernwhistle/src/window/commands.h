#pragma once
// The program's six commands, as the local pages call them.
#include <string_view>

#include "window_shell/window_shell.h"

namespace fwh {

bool handle_command(shell::CommandRequest& request);

// Paths compared component by component: "/" and "\" both separate, repeated
// separators, "." components and a trailing separator make no difference, a
// drive letter ignores letter case, every other component compares exactly.
bool same_path(std::string_view a, std::string_view b);

}  // namespace fwh
