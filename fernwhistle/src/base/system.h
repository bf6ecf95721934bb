#pragma once
// The few calls in which the systems differ, for base's own sources; one
// source per system in linux/ and win32/.
#include <string>

namespace fwh::system {

// Sets an environment variable of this process (and of the C library's view
// of it); false when the system refuses.
bool set_environment_variable(const char* name, const char* value);

// Gives the calling thread its name in the system's thread list, where the
// system keeps one.
void name_thread(const std::string& name);

// Ends the process at once through the system's fail-fast path: no unwinding,
// no clean-up, a status other than 0.
[[noreturn]] void fail_fast();

}  // namespace fwh::system
