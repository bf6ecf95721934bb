// Starting the installer: written out, hook run, command given to the OS, exit 0.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <zip.h>

#include <fstream>

#include "fake_os.h"
#include "platform/updater/updater.h"
#include "test_support.h"

namespace fwh::updater {
namespace {

using testing::fake_installer_start;
using testing::read_bytes;
using testing::read_text;
using testing::ScratchFolder;

class StartInstaller : public ::testing::Test {
protected:
    void SetUp() override {
        fake_installer_start() = {scratch / "started.log", false};
        update.version = "0.5.0";
        update.start_arguments = {"/opt/fernwhistle/fernwhistle"};
        std::filesystem::path hook_log = scratch / "hook.log";
        update.before_exit = [hook_log] { std::ofstream(hook_log, std::ios::app) << "cleaned up\n"; };
    }
    void TearDown() override {
        unsetenv("SYSTEMROOT");
        // The folders the installers were written to (mkdtemp's six letters).
        const std::string folder_start = (std::filesystem::temp_directory_path() / "fernwhistle-update-").string();
        for (const std::string& line : started_lines()) {
            std::size_t at = line.find(folder_start);
            if (at != std::string::npos) std::filesystem::remove_all(line.substr(at, folder_start.size() + 6));
        }
    }

    std::vector<std::string> started_lines() const {
        std::vector<std::string> lines;
        std::ifstream log(scratch / "started.log");
        for (std::string line; std::getline(log, line);) lines.push_back(line);
        return lines;
    }
    bool hook_ran() const { return read_text(scratch / "hook.log") == "cleaned up\n"; }

    ScratchFolder scratch;
    AvailableUpdate update;
};

TEST_F(StartInstaller, AnExecutableInPassiveModeIsStartedAndTheProcessEndsWithZero) {
    const std::vector<std::uint8_t> package = {0x4D, 0x5A, 'n', 's', 'i', 's'};
    EXPECT_EXIT(start_installer(update, package), ::testing::ExitedWithCode(0), "");
    auto lines = started_lines();
    ASSERT_EQ(lines.size(), 2u);
    std::filesystem::path program = lines[0];
    EXPECT_EQ(program.filename(), "setup.exe");
    EXPECT_EQ(program.parent_path().parent_path(), std::filesystem::temp_directory_path());
    EXPECT_EQ(read_bytes(program), package);
    EXPECT_EQ(lines[1], "/P /UPDATE /R /ARGS");
    EXPECT_TRUE(hook_ran());
}

TEST_F(StartInstaller, AnMsiInAZipGoesThroughMsiexec) {
    std::filesystem::path zip_path = scratch / "package.zip";
    int error = 0;
    zip_t* archive = zip_open(zip_path.c_str(), ZIP_CREATE | ZIP_EXCL, &error);
    ASSERT_NE(archive, nullptr);
    const std::string readme = "readme", msi = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 msi";
    zip_file_add(archive, "readme.txt", zip_source_buffer(archive, readme.data(), readme.size(), 0), 0);
    zip_file_add(archive, "Fernwhistle_0.5.0_x64.msi", zip_source_buffer(archive, msi.data(), msi.size(), 0), 0);
    ASSERT_EQ(zip_close(archive), 0);
    // The environment has no say in which msiexec starts.
    setenv("SYSTEMROOT", "C:\\Planted", 1);

    EXPECT_EXIT(start_installer(update, read_bytes(zip_path)), ::testing::ExitedWithCode(0), "");
    auto lines = started_lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "C:\\Windows\\System32\\msiexec.exe");  // the system folder, as the OS names it
    const std::string prefix = "/i \"";
    ASSERT_TRUE(lines[1].starts_with(prefix)) << lines[1];
    std::size_t path_end = lines[1].find('"', prefix.size());
    std::filesystem::path extracted = lines[1].substr(prefix.size(), path_end - prefix.size());
    EXPECT_EQ(extracted.filename(), "Fernwhistle_0.5.0_x64.msi");
    EXPECT_EQ(read_text(extracted), msi);
    EXPECT_EQ(lines[1].substr(path_end + 1), " /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"\"");
    EXPECT_TRUE(hook_ran());
}

TEST_F(StartInstaller, AFailedStartIsReportedAfterTheHookRan) {
    fake_installer_start().fails = true;
    update.start_arguments.push_back("--minimized");
    const std::vector<std::uint8_t> package = {0x4D, 0x5A, 1};
    auto started = start_installer(update, package);
    ASSERT_FALSE(started);
    EXPECT_TRUE(hook_ran());
    auto lines = started_lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "/P /UPDATE /R /ARGS --minimized");
    // The written installer is not left behind.
    EXPECT_FALSE(std::filesystem::exists(lines[0]));
}

TEST_F(StartInstaller, APackageOfNoKnownKindStartsNothing) {
    // A start that should not happen shows in the log instead of ending the test.
    fake_installer_start().fails = true;
    const std::string text = "just some text";
    auto started = start_installer(update, std::vector<std::uint8_t>(text.begin(), text.end()));
    ASSERT_FALSE(started);
    EXPECT_TRUE(started_lines().empty());
    EXPECT_FALSE(hook_ran());
}

}  // namespace
}  // namespace fwh::updater
