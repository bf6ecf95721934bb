#pragma once
// The global API scripts that give the local pages the shell's global script
// object: the shell's core script, then the log-on start service's and the
// updater's.
#include <string_view>
#include <vector>

namespace fwh::shell {

std::vector<std::string_view> global_api_scripts();

}  // namespace fwh::shell
