#pragma once
// Threads with a name and a stack size of their own choosing, and detached
// helper threads for slow or blocking work.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"

namespace fwh {

struct ThreadOptions {
    std::string name;            // empty: no name of its own
    std::size_t stack_size = 0;  // 0: the platform's default
};

// A started, joinable thread.
class Thread {
public:
    struct Native;
    explicit Thread(std::unique_ptr<Native> native);
    Thread(Thread&&) noexcept;
    Thread& operator=(Thread&&) noexcept;
    ~Thread();

private:
    friend void join_thread(Thread thread);
    std::unique_ptr<Native> native_;
};

// Starts body on a new thread; answers the system's error when it cannot.
Result<Thread> spawn_thread(ThreadOptions options, std::function<void()> body);

// Blocks until the thread has ended.
void join_thread(Thread thread);

// Starts body on a detached thread with the default stack; a thread that
// cannot be started is a fatal failure.
void spawn_detached(std::function<void()> body);

// Runs body on a new thread with the given options, waits for it and answers
// its result. A thread that cannot be started is a fatal failure whose message
// is failure_message followed by the system's error.
template <class F>
auto run_on_own_thread(ThreadOptions options, std::string_view failure_message, F body) -> decltype(body());

}  // namespace fwh

#include "base/thread_inl.h"
