#include "base/thread.h"

#include <cstring>
#include <system_error>
#include <thread>

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace fwh {

namespace {

struct Start {
    std::string name;
    std::function<void()> body;
};

#ifdef _WIN32
unsigned __stdcall thread_entry(void* raw) {
#else
void* thread_entry(void* raw) {
#endif
    std::unique_ptr<Start> start(static_cast<Start*>(raw));
    if (!start->name.empty()) set_thread_name(start->name);
    start->body();
    return 0;
}

}  // namespace

#ifdef _WIN32
struct Thread::Native {
    HANDLE handle;
};
#else
struct Thread::Native {
    pthread_t handle;
};
#endif

Thread::Thread(std::unique_ptr<Native> native) : native_(std::move(native)) {}
Thread::Thread(Thread&&) noexcept = default;
Thread& Thread::operator=(Thread&&) noexcept = default;
Thread::~Thread() = default;

Result<Thread> spawn_thread(ThreadOptions options, std::function<void()> body) {
    auto* start = new Start{std::move(options.name), std::move(body)};
#ifdef _WIN32
    // STACK_SIZE_PARAM_IS_A_RESERVATION: the size is reserved, not committed.
    auto handle = reinterpret_cast<HANDLE>(_beginthreadex(
        nullptr, static_cast<unsigned>(options.stack_size), thread_entry, start,
        options.stack_size ? STACK_SIZE_PARAM_IS_A_RESERVATION : 0, nullptr));
    if (!handle) {
        delete start;
        return fail(std::system_category().message(static_cast<int>(GetLastError())));
    }
    return Thread(std::make_unique<Thread::Native>(handle));
#else
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    if (options.stack_size) pthread_attr_setstacksize(&attributes, options.stack_size);
    pthread_t handle;
    int error = pthread_create(&handle, &attributes, thread_entry, start);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        delete start;
        return fail(std::system_category().message(error) + " (os error " +
                    std::to_string(error) + ")");
    }
    return Thread(std::make_unique<Thread::Native>(handle));
#endif
}

void join_thread(Thread thread) {
#ifdef _WIN32
    WaitForSingleObject(thread.native_->handle, INFINITE);
    CloseHandle(thread.native_->handle);
#else
    pthread_join(thread.native_->handle, nullptr);
#endif
}

void spawn_detached(std::function<void()> body) {
    try {
        std::thread(std::move(body)).detach();
    } catch (const std::system_error& error) {
        fatal_failure(std::string("failed to spawn thread: ") + error.what());
    }
}

}  // namespace fwh
