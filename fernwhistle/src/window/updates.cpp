/*
 * Checks for a release 10 s after start and then every 6 hours, storing it in PendingUpdate and
 * telling the title bar it is available. While a release waits, no check contacts the server.
 */
#include "window/updates.h"

#include <thread>

#include "base/runtime.h"
#include "updater/plugin.h"
#include "window/state.h"

namespace fwh {

std::string update_status_json(const UpdateStatus& status) {
    nlohmann::ordered_json payload;
    payload["state"] = status.state;
    payload["version"] = status.version;
    // ordered_json keeps insertion order, and invalid UTF-8 is replaced instead of throwing.
    return payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Result<> emit_update_status(shell::App app, UpdateStatus status) {
    return shell::emit_to_label(app, "titlebar", "update", update_status_json(status));
}

// Every failure is silent: the next attempt is the next check.
void check_for_update(shell::App app) {
    if (lock_pending_update()->has_value()) return;  // a release waits: no request
    auto updater = updater::build_updater(app);
    if (!updater) return;
    auto release = updater::find_release(*updater);
    // Skips both a failed lookup and a lookup that found no release.
    if (!release || !*release) return;
    // Copied before the release is moved into the slot, so the event still has the version.
    std::string version = (*release)->version;
    *lock_pending_update() = std::move(**release);
    (void)emit_update_status(app, UpdateStatus{std::move(version), "available"});
}

void run_update_checks(shell::App app) {
    std::this_thread::sleep_for(UPDATE_CHECK_DELAY);
    for (;;) {
        // The interval counts from the end of each check, not its start.
        runtime::block_on_task([app] { check_for_update(app); });
        std::this_thread::sleep_for(UPDATE_CHECK_INTERVAL);
    }
}

}  // namespace fwh
