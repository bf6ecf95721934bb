#pragma once
// The command line this process was started with.
#include <string>
#include <vector>

namespace fwh {

// The program's path first, then its arguments.
std::vector<std::string> process_arguments();

}  // namespace fwh
