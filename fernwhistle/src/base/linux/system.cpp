#include "base/system.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>

namespace fwh::system {

bool set_environment_variable(const char* name, const char* value) { return setenv(name, value, 0) == 0; }

void name_thread(const std::string& name) {
    // The system keeps at most 15 bytes of a thread's name. The first thread's
    // name is the process's own, which stays the program's.
    if (getpid() != static_cast<pid_t>(syscall(SYS_gettid)))
        pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

void fail_fast() { std::abort(); }

}  // namespace fwh::system
