#pragma once
// One running instance per application identifier and user. A later launch
// hands its arguments and working directory to the running instance and ends.
#include <functional>
#include <string>
#include <vector>

#include "base/result.h"

namespace fwh::instance {

struct Launch {
    std::vector<std::string> arguments;
    std::string working_directory;
};

// Runs a function on the event loop thread.
using PostToLoop = std::function<void(std::function<void()>)>;

enum class Role { Running, Later };

// Becomes the running instance (later launches are delivered to on_launch on
// the loop thread, through post) or, when one runs already, signals it with
// this launch and answers Later. The caller then ends with exit code 0.
Result<Role> acquire(const std::string& identifier, const Launch& this_launch, PostToLoop post,
                     std::function<void(Launch)> on_launch);

}  // namespace fwh::instance
