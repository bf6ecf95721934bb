#include "fake_os.h"

#include <fstream>

#include "os/installer.h"
#include "os/known_folders.h"
#include "os/open.h"

namespace fwh::updater::testing {

FakeInstallerStart& fake_installer_start() {
    static FakeInstallerStart fake;
    return fake;
}

}  // namespace fwh::updater::testing

// The whole OS interface, so that no test binary reaches the system's: only
// installer starts are recorded, everything else fails.
namespace fwh::os {

Result<> start_installer(const std::string& program, const std::string& parameters) {
    auto& fake = updater::testing::fake_installer_start();
    if (!fake.log.empty())
        std::ofstream(fake.log, std::ios::app | std::ios::binary) << program << "\n" << parameters << "\n";
    if (fake.fails) return fail("the installer could not be started");
    return {};
}

bool shell_open(std::string_view) { return false; }
bool whatsapp_installed() { return false; }
Result<> reveal_file(std::string_view) { return fail("not in these tests"); }
Result<std::filesystem::path> documents_folder() { return fail("not in these tests"); }
Result<std::filesystem::path> downloads_folder() { return fail("not in these tests"); }
Result<std::filesystem::path> system_folder() { return std::filesystem::path("C:\\Windows\\System32"); }

}  // namespace fwh::os
