#pragma once
// Fatal failures: a short report on standard error, then fail-fast termination.
// Nothing is unwound and no clean-up runs.
#include <source_location>
#include <string>
#include <string_view>

namespace fwh {

// Names the calling thread in fatal-failure reports (and, where the system
// allows, in the system's thread list).
void set_thread_name(std::string name);
std::string_view thread_name();

[[noreturn]] void fatal_failure(std::string_view message, std::source_location where = std::source_location::current());

// An expectation that must hold; a false one is a fatal failure.
inline void expect(bool holds, std::string_view message, std::source_location where = std::source_location::current()) {
    if (!holds) fatal_failure(message, where);
}

}  // namespace fwh
