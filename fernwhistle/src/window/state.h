#pragma once
// Process-wide state of the window shell. Each slot is one mutex with its
// value, reachable only through the mutex; a lock is held only for a single
// read, compare, copy, push, scan or take, and never two at once.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "updater/updater.h"

namespace fwh {

// A value behind its own mutex.
template <class T>
class Slot {
public:
    class Guard {
    public:
        explicit Guard(Slot& slot) : lock_(slot.mutex_), value_(slot.value_) {}
        T& operator*() { return value_; }
        T* operator->() { return &value_; }

    private:
        std::lock_guard<std::mutex> lock_;
        T& value_;
    };

    Guard lock() { return Guard(*this); }

private:
    std::mutex mutex_;
    T value_{};
};

// The clean title of the content page; empty until the first title arrives.
extern Slot<std::string> PageTitle;
// Labels of page windows that have shown a usable title, duplicates kept.
extern Slot<std::vector<std::string>> TitledPageWindows;
// The release found by the update check and not yet installed.
extern Slot<std::optional<updater::AvailableUpdate>> PendingUpdate;
// The theme last applied to the windows; empty before the first.
extern Slot<std::string> AppliedTheme;
// Full paths of the downloads finished in this run, duplicates kept.
extern Slot<std::vector<std::filesystem::path>> FinishedDownloads;
// Numbers page windows; only the uniqueness of the values taken matters.
extern std::atomic<std::uint64_t> PageWindowCounter;

template <class T>
typename Slot<T>::Guard lock_mutex(Slot<T>& slot) {
    return slot.lock();
}

inline auto lock_pending_update() { return PendingUpdate.lock(); }
inline auto lock_titled_page_windows() { return TitledPageWindows.lock(); }
inline auto lock_finished_downloads() { return FinishedDownloads.lock(); }

// The value before the addition.
inline std::uint64_t next_page_window_number() { return PageWindowCounter.fetch_add(1, std::memory_order_relaxed); }

}  // namespace fwh
