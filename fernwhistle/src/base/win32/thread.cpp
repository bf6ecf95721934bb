/*
 * Starts and joins Windows threads. spawn_thread puts the name and body in a heap Start record,
 * and the new thread's thread_entry takes ownership of it. join_thread waits on the handle and
 * then closes it. Thread holds the handle in its Native record, so moving a Thread moves the
 * handle.
 */
#include <process.h>
#include <windows.h>

#include <string>
#include <system_error>

#include "base/thread.h"

namespace fwh {

struct Thread::Native {
    HANDLE handle;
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

unsigned __stdcall thread_entry(void* raw) {
    // The record now belongs to the new thread and is freed when thread_entry returns.
    std::unique_ptr<Start> start(static_cast<Start*>(raw));
    if (!start->name.empty()) set_thread_name(start->name);
    start->body();
    return 0;
}

}  // namespace

Result<Thread> spawn_thread(ThreadOptions options, std::function<void()> body) {
    auto* start = new Start{std::move(options.name), std::move(body)};
    // STACK_SIZE_PARAM_IS_A_RESERVATION: the size is reserved, not committed.
    auto handle =
        reinterpret_cast<HANDLE>(_beginthreadex(nullptr, static_cast<unsigned>(options.stack_size), thread_entry, start,
                                                options.stack_size ? STACK_SIZE_PARAM_IS_A_RESERVATION : 0, nullptr));
    if (!handle) {
        // No thread started, so nothing else will free the record.
        delete start;
        return fail(std::system_category().message(static_cast<int>(GetLastError())));
    }
    return Thread(std::make_unique<Thread::Native>(handle));
}

void join_thread(Thread thread) {
    // The Thread is taken by value, and its handle is closed once the wait ends.
    WaitForSingleObject(thread.native_->handle, INFINITE);
    CloseHandle(thread.native_->handle);
}

}  // namespace fwh
