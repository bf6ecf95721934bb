#pragma once
// This process: the command line it was started with and its executable.
#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"

namespace fwh {

// The program's path first, then its arguments, as UTF-8.
std::vector<std::string> process_arguments();

// The full path of the running executable.
Result<std::filesystem::path> executable_path();

}  // namespace fwh
