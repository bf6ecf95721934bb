/*
 * Exercises the XDG autostart helpers on a throwaway tree. Each test gets its own root under the
 * temp directory, named from the process id and the test name, holding a machine-wide and a user
 * autostart folder that are passed as Locations. Tests write entries with put. They check that
 * is_enabled is on only while an entry exists and neither folder switches it off through
 * Hidden=true or an enabled=false key. They also check that enable writes the machine folder, or
 * the user folder when refused, and that an unreadable entry is an error.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "os/linux/xdg_autostart.h"

namespace fwh::autostart {
namespace {

namespace fs = std::filesystem;

class Autostart : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("fwh-autostart-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears anything left by an earlier run that had the same process id and test name.
        fs::remove_all(root);
        where = {(root / "etc-xdg/autostart").string(), (root / "home/.config/autostart").string()};
    }
    void TearDown() override { fs::remove_all(root); }

    void put(const std::string& folder, const std::string& text) {
        fs::create_directories(folder);
        // Each put replaces the entry in that folder.
        std::ofstream(fs::path(folder) / "Fernwhistle.desktop") << text;
    }

    fs::path root;
    Locations where;
    // The space and the dollar sign in the path exercise the quoting of the Exec line.
    Entry entry{"Fernwhistle", "/opt/Fern whistle/bin/fern$whistle", {}};
};

constexpr const char* PLAIN = "[Desktop Entry]\nType=Application\nName=Fernwhistle\nExec=/usr/bin/fernwhistle\n";
constexpr const char* HIDDEN = "[Desktop Entry]\nType=Application\nName=Fernwhistle\nHidden=true\n";
constexpr const char* SWITCHED_OFF =
    "[Desktop Entry]\nType=Application\nName=Fernwhistle\nExec=x\nX-GNOME-Autostart-enabled=false\n";

TEST_F(Autostart, OnWhenAnEntryExistsAndNeitherPlaceSwitchesItOff) {
    EXPECT_EQ(is_enabled(entry, where), false);
    put(where.machine, PLAIN);
    EXPECT_EQ(is_enabled(entry, where), true);
    put(where.user, HIDDEN);
    EXPECT_EQ(is_enabled(entry, where), false);
    put(where.user, SWITCHED_OFF);
    EXPECT_EQ(is_enabled(entry, where), false);
    put(where.user, PLAIN);
    EXPECT_EQ(is_enabled(entry, where), true);
    fs::remove(fs::path(where.machine) / "Fernwhistle.desktop");
    EXPECT_EQ(is_enabled(entry, where), true);
    // Switching off in either folder wins: the plain user entry cannot override a machine entry
    // that is switched off.
    put(where.machine, SWITCHED_OFF);
    EXPECT_EQ(is_enabled(entry, where), false);
}

TEST_F(Autostart, EnableWritesTheMachineWideEntryWithAQuotedPath) {
    ASSERT_TRUE(enable(entry, where));
    EXPECT_EQ(is_enabled(entry, where), true);
    std::ifstream file(fs::path(where.machine) / "Fernwhistle.desktop");
    std::string text((std::istreambuf_iterator<char>(file)), {});
    // The path sits in double quotes, and the file holds two backslashes before the dollar sign.
    EXPECT_NE(text.find("Exec=\"/opt/Fern whistle/bin/fern\\\\$whistle\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Name=Fernwhistle\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(fs::path(where.user) / "Fernwhistle.desktop"));
}

TEST_F(Autostart, EnableLeavesTheUsersOffMarkAlone) {
    put(where.user, HIDDEN);
    ASSERT_TRUE(enable(entry, where));
    // enable leaves the user's Hidden entry in place, so autostart stays off.
    EXPECT_EQ(is_enabled(entry, where), false);
}

TEST_F(Autostart, UnreadableEntryIsAnError) {
    put(where.machine, "[Desktop Entry]\nName=\xff\xfe broken");
    fs::create_directories(where.user);
    fs::create_directory(fs::path(where.user) / "Fernwhistle.desktop");  // a folder where the file should be
    // EXPECT_FALSE tests the result's own bool, so it demands an error; a plain false value would
    // not pass.
    EXPECT_FALSE(is_enabled(entry, where));
}

// Without the right to write the machine-wide folder, the user's entry is written.
TEST_F(Autostart, FallsBackToTheUsersEntryWhenTheMachineFolderIsRefused) {
    fs::create_directories(where.machine);
    fs::create_directories(where.user);
    if (::getuid() == 0) {
        // root writes anywhere: run the case as an unprivileged user.
        ::chown(where.user.c_str(), 65534, 65534);
        ::chown(fs::path(where.user).parent_path().c_str(), 65534, 65534);
        fs::permissions(root, fs::perms::all);
        fs::permissions(root / "home", fs::perms::all);
        // The uid drop happens in a forked child so the test process keeps root. The child reports
        // through its exit status, where 3 means the drop itself failed.
        pid_t child = ::fork();
        if (child == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
            bool ok = enable(entry, where) && fs::exists(fs::path(where.user) / "Fernwhistle.desktop") &&
                      !fs::exists(fs::path(where.machine) / "Fernwhistle.desktop") &&
                      is_enabled(entry, where).value_or(false);
            ::_exit(ok ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    } else {
        fs::permissions(where.machine, fs::perms::owner_read | fs::perms::owner_exec);
        ASSERT_TRUE(enable(entry, where));
        EXPECT_TRUE(fs::exists(fs::path(where.user) / "Fernwhistle.desktop"));
        fs::permissions(where.machine, fs::perms::owner_all);
    }
}

}  // namespace
}  // namespace fwh::autostart
