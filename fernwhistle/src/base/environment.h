#pragma once
// Environment settings that belong to this process and the engine's helper
// processes, never to the programs it opens for the user.
#include <string>
#include <vector>

namespace fwh {

// Sets name to value unless the user's environment sets it already. Call it
// before the program starts threads: the C library's environment is not
// safe to change while other threads read it.
void set_own_environment(const char* name, const char* value);

// The names set_own_environment has set; a program opened for the user gets
// its environment without them.
std::vector<std::string> own_environment_names();

}  // namespace fwh
