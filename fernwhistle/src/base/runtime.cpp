/*
 * Runs queued tasks on detached worker threads in first-in, first-out order: push appends under
 * the mutex and wakes one worker, which takes the front task and runs it with the lock released.
 */
#include "base/runtime.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "base/fatal.h"
#include "base/thread.h"

namespace fwh::runtime {

namespace {

class Pool {
public:
    Pool() {
        // hardware_concurrency may answer 0 when the count is unknown, so at least one worker
        // starts.
        unsigned count = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < count; ++i)
            spawn_detached([this, i] {
                set_thread_name("runtime-worker-" + std::to_string(i));
                work();
            });
    }

    void push(std::function<void()> task) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(task));
        }
        ready_.notify_one();
    }

private:
    [[noreturn]] void work() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [this] { return !queue_.empty(); });
                task = std::move(queue_.front());
                queue_.pop_front();
            }
            // Runs outside the lock so other workers can take tasks meanwhile.
            task();
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> queue_;
};

// The first call, from spawn_task, creates the pool and starts its workers.
Pool& pool() {
    // Never destroyed: detached workers run until the process ends.
    static Pool* instance = new Pool;
    return *instance;
}

}  // namespace

void spawn_task(std::function<void()> task) { pool().push(std::move(task)); }

}  // namespace fwh::runtime
