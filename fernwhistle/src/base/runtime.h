#pragma once
// The async run time: a pool of workers, one per logical processor, started on
// first use. Tasks are plain functions; a task that waits (for the network, or
// for the event loop) blocks the worker that runs it.
#include <functional>
#include <future>
#include <type_traits>

namespace fwh::runtime {

// Queues task on a worker and returns at once; nothing waits for it.
void spawn_task(std::function<void()> task);

// Runs task on a worker and blocks the calling thread until it has finished,
// answering its result.
template <class F>
auto block_on_task(F task) -> std::invoke_result_t<F> {
    using T = std::invoke_result_t<F>;
    std::packaged_task<T()> packaged(std::move(task));
    auto result = packaged.get_future();
    spawn_task([&packaged] { packaged(); });
    return result.get();
}

}  // namespace fwh::runtime
