#pragma once
// The single-instance guard as a plugin of the shell.
#include <string>
#include <vector>

#include "window_shell/window_shell.h"

namespace fwh::shell {

using SecondInstanceCallback = void (*)(App app, std::vector<std::string> arguments, std::string working_directory);

// When initialised, either becomes the running instance (later launches reach
// callback on the event loop thread) or hands this launch to the running one
// and ends the process with exit code 0.
PluginPtr single_instance_plugin(SecondInstanceCallback callback);

}  // namespace fwh::shell
