#include "base/fatal.h"

#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace fwh {

namespace {
thread_local std::string current_name;
}

void set_thread_name(std::string name) {
#ifndef _WIN32
    // The system keeps at most 15 bytes of a thread's name. The first thread's
    // name is the process's own, which stays the program's.
    if (getpid() != static_cast<pid_t>(syscall(SYS_gettid))) pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
#endif
    current_name = std::move(name);
}

std::string_view thread_name() {
    return current_name.empty() ? std::string_view("<unnamed>") : std::string_view(current_name);
}

void fatal_failure(std::string_view message, std::source_location where) {
    std::fprintf(stderr, "thread '%.*s' failed at %s:%u:%u:\n%.*s\n",
                 static_cast<int>(thread_name().size()), thread_name().data(), where.file_name(),
                 static_cast<unsigned>(where.line()), static_cast<unsigned>(where.column()),
                 static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
#ifdef _WIN32
#ifdef _MSC_VER
    __fastfail(7);  // FAST_FAIL_FATAL_APP_EXIT
#else
    // What __fastfail compiles to (mingw-w64 has no intrinsic for it): the
    // fail-fast interrupt with the code in ECX.
    __asm__ __volatile__("int $0x29" : : "c"(7) : "memory");
    __builtin_unreachable();
#endif
#else
    std::abort();
#endif
}

}  // namespace fwh
