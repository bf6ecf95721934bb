#include "window/install.h"

#include <utility>

#include "updater/updater.h"
#include "window/state.h"
#include "window/updates.h"

namespace fwh {

namespace {

// Each step runs only after the one before it succeeded, so nothing of the
// package reaches the disk before its signature has verified. Once the
// installer has started the process ends inside start_installer: whatever
// this answers is a failure.
Result<> download_verify_and_start(const updater::AvailableUpdate& update) {
    auto package = updater::download_package(update);
    if (!package) return std::unexpected(package.error());
    if (auto verified = updater::verify_package_signature(update, *package); !verified) return verified;
    return updater::start_installer(update, *package);
}

}  // namespace

void install_pending_update(shell::App app, shell::Responder answer) {
    // Taken out whatever follows: a failed installation leaves the slot empty
    // until a later check finds the release again.
    std::optional<updater::AvailableUpdate> update = std::exchange(*lock_pending_update(), std::nullopt);
    if (!update) {
        answer.answer(nullptr);
        return;
    }
    std::string version = update->version;
    (void)emit_update_status(app, UpdateStatus{version, "installing"});
    (void)download_verify_and_start(*update);
    (void)emit_update_status(app, UpdateStatus{std::move(version), "failed"});
    answer.answer(nullptr);
}

}  // namespace fwh
