/*
 * Runs a body on a thread of its own and waits for it; capturing out and body by reference holds
 * because join_thread returns only after the body has stored its result.
 */
#pragma once
#include <string>
#include <utility>

#include "base/fatal.h"

namespace fwh {

template <class F>
auto run_on_own_thread(ThreadOptions options, std::string_view failure_message, F body) -> decltype(body()) {
    using T = decltype(body());
    std::optional<T> out;
    auto started = spawn_thread(std::move(options), [&out, &body] { out.emplace(body()); });
    if (!started) fatal_failure(std::string(failure_message) + ": " + started.error().message);
    join_thread(std::move(*started));
    return std::move(*out);
}

}  // namespace fwh
