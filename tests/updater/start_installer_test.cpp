// Starting the installer: written out, hook run, command given to the OS, exit 0.
#include <gtest/gtest.h>
#include <zip.h>

#include <fstream>

#include "fake_os.h"
#include "base/utf8_path.h"
#include "updater/updater.h"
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
        // The fake start logs each start into scratch/started.log; the second field is the fails
        // flag, so every test starts with starts that succeed and only the failure tests switch it
        // on afterwards.
        fake_installer_start() = {scratch / "started.log", false};
        update.version = "0.5.0";
        update.start_arguments = {"/opt/fernwhistle/fernwhistle"};
        std::filesystem::path hook_log = scratch / "hook.log";
        // Capturing the path by value keeps the hook usable after SetUp returns; appending means
        // two runs leave two lines, which hook_ran does not accept.
        update.before_exit = [hook_log] {
            std::ofstream(hook_log, std::ios::app | std::ios::binary) << "cleaned up\n";
        };
    }
    void TearDown() override {
        testing::set_environment("SYSTEMROOT", std::nullopt);
        // The folders the installers were written to.
        const std::string folder_start = text::utf8_of(std::filesystem::temp_directory_path() / "fernwhistle-update-");
        // Each logged line holding the update-folder prefix names a written installer; the folder
        // up to the next separator is removed, so <temp>/<prefix>abc/setup.exe removes
        // <temp>/<prefix>abc, and a line with no later separator gives npos and takes the rest of
        // the line.
        for (const std::string& line : started_lines()) {
            std::size_t at = line.find(folder_start);
            if (at == std::string::npos) continue;
            std::size_t end = line.find_first_of("/\\", at + folder_start.size());
            std::filesystem::remove_all(text::path_from_utf8(line.substr(at, end - at)));
        }
    }

    // A missing log reads as no lines, which is what a test without any start expects.
    std::vector<std::string> started_lines() const {
        std::vector<std::string> lines;
        std::ifstream log(scratch / "started.log");
        for (std::string line; std::getline(log, line);) lines.push_back(line);
        return lines;
    }
    bool hook_ran() const { return read_text(scratch / "hook.log") == "cleaned up\n"; }

    // Named after the running test, so each test has its own folder and the EXPECT_EXIT child
    // writes where the parent later reads.
    ScratchFolder scratch{::testing::UnitTest::GetInstance()->current_test_info()->name()};
    AvailableUpdate update;
};

TEST_F(StartInstaller, AnExecutableInPassiveModeIsStartedAndTheProcessEndsWithZero) {
    const std::vector<std::uint8_t> package = {0x4D, 0x5A, 'n', 's', 'i', 's'};
    // On success start_installer ends the process with 0, so it runs in a child and the checks
    // below only see what that child left on disk.
    EXPECT_EXIT(start_installer(update, package), ::testing::ExitedWithCode(0), "");
    auto lines = started_lines();
    // The fake writes two lines per start: the program path, then its parameters.
    ASSERT_EQ(lines.size(), 2u);
    std::filesystem::path program = text::path_from_utf8(lines[0]);
    EXPECT_EQ(program.filename(), "setup.exe");
    // (temp / "x").parent_path() is the temporary folder with no separator at its end.
    EXPECT_EQ(program.parent_path().parent_path(), (std::filesystem::temp_directory_path() / "x").parent_path());
    EXPECT_EQ(read_bytes(program), package);
    // Only the program path is in start_arguments and nothing follows /ARGS, while the failure
    // test's added --minimized does: the first start argument is not passed on.
    EXPECT_EQ(lines[1], "/P /UPDATE /R /ARGS");
    EXPECT_TRUE(hook_ran());
}

TEST_F(StartInstaller, AnMsiInAZipGoesThroughMsiexec) {
    std::filesystem::path zip_path = scratch / "package.zip";
    int error = 0;
    // ZIP_EXCL makes the open fail if package.zip already exists.
    zip_t* archive = zip_open(text::utf8_of(zip_path).c_str(), ZIP_CREATE | ZIP_EXCL, &error);
    ASSERT_NE(archive, nullptr);
    const std::string readme = "readme", msi = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 msi";
    // With a freep of 0 libzip does not take the buffers, which it reads only at zip_close, so
    // readme and msi must stay alive until then.
    zip_file_add(archive, "readme.txt", zip_source_buffer(archive, readme.data(), readme.size(), 0), 0);
    // A name outside ASCII, as an archive tool writes it (UTF-8, flagged so).
    const std::string msi_name = "Fernwhistle \xc3\xa9t\xc3\xa9 0.5.0 \xe6\x9b\xb4\xe6\x96\xb0.msi";
    zip_file_add(archive, msi_name.c_str(), zip_source_buffer(archive, msi.data(), msi.size(), 0), ZIP_FL_ENC_UTF_8);
    ASSERT_EQ(zip_close(archive), 0);
    // The environment has no say in which msiexec starts.
    testing::set_environment("SYSTEMROOT", "C:\\Planted");

    EXPECT_EXIT(start_installer(update, read_bytes(zip_path)), ::testing::ExitedWithCode(0), "");
    auto lines = started_lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "C:\\Windows\\System32\\msiexec.exe");  // the system folder, as the OS names it
    const std::string prefix = "/i \"";
    ASSERT_TRUE(lines[1].starts_with(prefix)) << lines[1];
    // The extracted path is the text between the quotes after /i.
    std::size_t path_end = lines[1].find('"', prefix.size());
    std::filesystem::path extracted = text::path_from_utf8(lines[1].substr(prefix.size(), path_end - prefix.size()));
    EXPECT_EQ(text::utf8_of(extracted.filename()), msi_name);
    EXPECT_EQ(read_text(extracted), msi);
    EXPECT_EQ(lines[1].substr(path_end + 1), " /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"\"");
    EXPECT_TRUE(hook_ran());
}

TEST_F(StartInstaller, AFailedStartIsReportedAfterTheHookRan) {
    // A failed start returns instead of ending the process, so no EXPECT_EXIT is needed.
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
    // Text of no known kind must be refused before anything is written, hooked or started; fails
    // is set so that a start that does happen is logged and counted rather than ending the test
    // process.
    auto started = start_installer(update, std::vector<std::uint8_t>(text.begin(), text.end()));
    ASSERT_FALSE(started);
    EXPECT_TRUE(started_lines().empty());
    EXPECT_FALSE(hook_ran());
}

}  // namespace
}  // namespace fwh::updater
