#pragma once
// Where the running instance listens on Linux, for tests.
#include <string>

#include "os/instance.h"

namespace fwh::instance {

// The abstract socket name of the running instance of this identifier, for a
// user in this log-on (the runtime folder).
std::string socket_name(const std::string& identifier, unsigned uid);

}  // namespace fwh::instance
