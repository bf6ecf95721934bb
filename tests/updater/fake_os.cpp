#include "fake_os.h"

#include <fstream>

#include "platform/os/os.h"

namespace fwh::updater::testing {

FakeInstallerStart& fake_installer_start() {
    static FakeInstallerStart fake;
    return fake;
}

}  // namespace fwh::updater::testing

namespace fwh::os {

Result<> start_installer(const std::string& program, const std::string& parameters) {
    auto& fake = updater::testing::fake_installer_start();
    if (!fake.log.empty()) std::ofstream(fake.log, std::ios::app) << program << "\n" << parameters << "\n";
    if (fake.fails) return fail("the installer could not be started");
    return {};
}

}  // namespace fwh::os
