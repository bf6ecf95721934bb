#pragma once
// Starting an update installer. One source per system.
#include <string>

#include "base/result.h"

namespace fwh::os {

// Starts program with parameters (already joined into one text, UTF-8) in a
// new process and does not wait for it; the start is complete when this
// returns, so the process may end right after it. Shows no error dialog: an
// error when it was not started.
Result<> start_installer(const std::string& program, const std::string& parameters);

}  // namespace fwh::os
