// An OS backend that records what the program asks of the system.
#include "unit/window/recording_os.h"

#include <mutex>

#include <unistd.h>

#include "os/installer.h"
#include "os/known_folders.h"
#include "os/open.h"

namespace fwh::testing {

namespace {
// Shared by callers on any thread: record appends under it, and the readers copy the list or wait
// on it while holding it.
std::mutex lock;
std::condition_variable changed;
std::vector<std::string> calls;
}  // namespace

// Appends while holding the lock, then wakes waiters only after the lock is released, so a woken
// wait_for_calls can take the lock at once and see the new entry.
void record(std::string call) {
    {
        std::lock_guard guard(lock);
        calls.push_back(std::move(call));
    }
    changed.notify_all();
}

std::vector<std::string> recorded_calls() {
    std::lock_guard guard(lock);
    return calls;
}

void clear_calls() {
    std::lock_guard guard(lock);
    calls.clear();
}

// The predicate is checked before any wait, so if enough calls are already recorded it returns
// true at once; false means the timeout passed with fewer than count calls.
bool wait_for_calls(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock guard(lock);
    return changed.wait_for(guard, timeout, [&] { return calls.size() >= count; });
}

std::filesystem::path known_folders_root() {
    // The process id gives each test process its own root, so concurrent test runs do not share
    // these folders.
    return std::filesystem::temp_directory_path() / ("fwh-known-folders-" + std::to_string(::getpid()));
}

}  // namespace fwh::testing

namespace fwh::os {

bool shell_open(std::string_view target) {
    testing::record("open " + std::string(target));
    return true;
}

bool whatsapp_installed() { return false; }

Result<> reveal_file(std::string_view path) {
    testing::record("reveal " + std::string(path));
    return {};
}

Result<std::filesystem::path> documents_folder() { return testing::known_folders_root() / "Documents"; }
Result<std::filesystem::path> downloads_folder() { return testing::known_folders_root() / "Downloads"; }

Result<std::filesystem::path> system_folder() { return std::filesystem::path("C:\\Windows\\System32"); }

Result<> start_installer(const std::string& program, const std::string& parameters) {
    testing::record("install " + program + " " + parameters);
    // Records the start, then reports it as failed, so the caller sees a refused start instead of
    // ending.
    return fail("recorded");
}

}  // namespace fwh::os
