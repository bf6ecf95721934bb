/*
 * Starts detached threads with std::thread, whose constructor throws std::system_error when no
 * thread can start; that becomes a fatal failure.
 */
#include "base/thread.h"

#include <system_error>
#include <thread>

#include "base/fatal.h"

namespace fwh {

void spawn_detached(std::function<void()> body) {
    try {
        std::thread(std::move(body)).detach();
    } catch (const std::system_error& error) {
        fatal_failure(std::string("failed to spawn thread: ") + error.what());
    }
}

}  // namespace fwh
