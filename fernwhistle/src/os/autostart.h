#pragma once
// The program's log-on start entry: machine-wide where the program may write
// it, else the current user's. Start at log-on counts as on when an entry
// exists in either place and neither place holds the system's off mark.
#include <string>
#include <vector>

#include "base/result.h"

namespace fwh::autostart {

struct Entry {
    std::string name;        // the product name
    std::string executable;  // full path of the running executable
    std::vector<std::string> arguments;
};

Result<bool> is_enabled(const Entry& entry);
Result<> enable(const Entry& entry);
Result<> disable(const Entry& entry);

}  // namespace fwh::autostart
