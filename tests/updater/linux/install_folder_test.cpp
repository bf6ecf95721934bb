// The installer's folder on Linux: only this user may enter it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "updater/updater.h"

namespace fwh::updater {
namespace {

TEST(Installer, TheFolderIsThisUsersAlone) {
    auto folder = make_install_folder();
    ASSERT_TRUE(folder);
    struct stat info {};
    ASSERT_EQ(stat(folder->c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    std::filesystem::remove_all(*folder);
}

}  // namespace
}  // namespace fwh::updater
