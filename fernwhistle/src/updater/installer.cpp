// Starting the installer that an update package holds.
#include <cstdlib>
#include <system_error>

#include "os/installer.h"
#include "os/known_folders.h"
#include "base/utf8_path.h"
#include "updater/updater.h"

namespace fwh::updater {

Result<> start_installer(const AvailableUpdate& update, std::span<const std::uint8_t> package) {
    auto kind = package_kind(package);
    if (!kind) return std::unexpected(kind.error());
    auto folder = make_install_folder();
    if (!folder) return std::unexpected(folder.error());
    auto discard_folder = [&] {
        std::error_code ignored;
        std::filesystem::remove_all(*folder, ignored);
    };
    auto installer = write_installer(package, *folder);
    if (!installer) {
        discard_folder();
        return std::unexpected(installer.error());
    }

    if (update.before_exit) update.before_exit();

    std::span<const std::string> arguments(update.start_arguments);
    if (!arguments.empty()) arguments = arguments.subspan(1);  // without the program's own path
    std::string system_folder;
    if (installer->kind == PackageKind::Msi) {
        // msiexec from the system's own folder: never one that the environment
        // or the search path would name.
        auto folder = os::system_folder();
        if (!folder) {
            discard_folder();
            return std::unexpected(folder.error());
        }
        system_folder = text::utf8_of(*folder);
    }
    InstallerCommand command =
        installer_command(installer->kind, text::utf8_of(installer->path), update.settings, arguments, system_folder);

    auto started = os::start_installer(command.program, command.parameters);
    if (!started) {
        discard_folder();
        return std::unexpected(started.error());
    }
    // The installer replaces the program: end at once, saving nothing.
    std::_Exit(0);
}

}  // namespace fwh::updater
