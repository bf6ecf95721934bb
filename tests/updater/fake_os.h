#pragma once
// The OS seam for installer starts, replaced in these tests by one that
// records what it was asked to start.
#include <filesystem>
#include <string>

namespace fwh::updater::testing {

struct FakeInstallerStart {
    // When set, each start appends "program\nparameters\n" to this file, so
    // that a test can read it after the process that started it has ended.
    std::filesystem::path log;
    bool fails = false;
};

FakeInstallerStart& fake_installer_start();

}  // namespace fwh::updater::testing
