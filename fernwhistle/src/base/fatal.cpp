/*
 * Keeps each thread's name in a thread-local string and writes a fatal report as thread, file,
 * line and column, then the message, before failing fast.
 */
#include "base/fatal.h"

#include <cstdio>

#include "base/system.h"

namespace fwh {

namespace {
thread_local std::string current_name;
}

void set_thread_name(std::string name) {
    system::name_thread(name);
    current_name = std::move(name);
}

std::string_view thread_name() {
    return current_name.empty() ? std::string_view("<unnamed>") : std::string_view(current_name);
}

void fatal_failure(std::string_view message, std::source_location where) {
    std::fprintf(stderr, "thread '%.*s' failed at %s:%u:%u:\n%.*s\n", static_cast<int>(thread_name().size()),
                 thread_name().data(), where.file_name(), static_cast<unsigned>(where.line()),
                 static_cast<unsigned>(where.column()), static_cast<int>(message.size()), message.data());
    // Flushed here because fail_fast runs no clean-up that would flush it.
    std::fflush(stderr);
    system::fail_fast();
}

}  // namespace fwh
