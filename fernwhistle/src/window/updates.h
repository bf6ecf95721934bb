#pragma once
// The periodic update check and the "update" event.
#include <chrono>
#include <string>
#include <string_view>

#include "window_shell/window_shell.h"

namespace fwh {

inline constexpr std::chrono::seconds UPDATE_CHECK_DELAY{10};
inline constexpr std::chrono::seconds UPDATE_CHECK_INTERVAL{21600};

struct UpdateStatus {
    std::string version;
    std::string_view state;  // "available", "installing" or "failed"
};

[[noreturn]] void run_update_checks(shell::App app);
void check_for_update(shell::App app);
Result<> emit_update_status(shell::App app, UpdateStatus status);

// The compact JSON payload: "state", then "version".
std::string update_status_json(const UpdateStatus& status);

}  // namespace fwh
