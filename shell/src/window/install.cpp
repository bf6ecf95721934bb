#include "window/install.h"

#include "platform/updater/updater.h"
#include "window/state.h"
#include "window/updates.h"

namespace fwh {

void install_pending_update(shell::App app, shell::Responder answer) {
    std::optional<updater::AvailableUpdate> update;
    lock_pending_update()->swap(update);  // the slot is empty afterwards, whatever follows
    if (!update) {
        answer.answer(nullptr);
        return;
    }
    std::string version = update->version;
    (void)emit_update_status(app, UpdateStatus{version, "installing"});

    // Nothing of the package reaches the disk before its signature verifies.
    auto package = updater::download_package(*update);
    Result<> done = package ? updater::verify_package_signature(*update, *package) : std::unexpected(package.error());
    if (done) done = updater::start_installer(*update, *package);  // returns only when the start failed

    (void)emit_update_status(app, UpdateStatus{version, "failed"});
    answer.answer(nullptr);
}

}  // namespace fwh
