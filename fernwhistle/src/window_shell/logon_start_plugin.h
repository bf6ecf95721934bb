#pragma once
// The log-on start service as a plugin of the shell.
#include <optional>
#include <string>
#include <vector>

#include "window_shell/window_shell.h"

namespace fwh::shell {

// When initialised it takes the entry name (entry_name, else the product
// name) and the running executable's path; it touches the entry only when asked.
PluginPtr logon_start_plugin(std::vector<std::string> arguments, std::optional<std::string> entry_name);

Result<bool> logon_start_is_enabled(App app);
Result<> logon_start_enable(App app);

}  // namespace fwh::shell
