/*
 * Starts joinable POSIX threads: the name and body travel to the new thread in a heap Start
 * record, and the handle stays in Thread::Native until join_thread consumes it.
 */
#include <pthread.h>

#include <string>
#include <system_error>

#include "base/thread.h"

namespace fwh {

struct Thread::Native {
    pthread_t handle;
};

Thread::Thread(std::unique_ptr<Native> native) : native_(std::move(native)) {}
Thread::Thread(Thread&&) noexcept = default;
Thread& Thread::operator=(Thread&&) noexcept = default;
Thread::~Thread() = default;

namespace {

struct Start {
    std::string name;
    std::function<void()> body;
};

void* thread_entry(void* raw) {
    // The new thread owns the record from here and frees it when the body returns.
    std::unique_ptr<Start> start(static_cast<Start*>(raw));
    if (!start->name.empty()) set_thread_name(start->name);
    start->body();
    return nullptr;
}

}  // namespace

Result<Thread> spawn_thread(ThreadOptions options, std::function<void()> body) {
    auto* start = new Start{std::move(options.name), std::move(body)};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    if (options.stack_size) pthread_attr_setstacksize(&attributes, options.stack_size);
    pthread_t handle;
    int error = pthread_create(&handle, &attributes, thread_entry, start);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        // pthread_create failed, so thread_entry never runs and the record is freed here; the
        // message pairs the system's text with the error number.
        delete start;
        return fail(std::system_category().message(error) + " (os error " + std::to_string(error) + ")");
    }
    return Thread(std::make_unique<Thread::Native>(handle));
}

void join_thread(Thread thread) { pthread_join(thread.native_->handle, nullptr); }

}  // namespace fwh
