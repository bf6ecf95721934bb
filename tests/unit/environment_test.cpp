#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "base/environment.h"

namespace fwh {
namespace {

TEST(OwnEnvironment, SetsWhatTheUserLeftUnsetAndKeepsWhatTheUserChose) {
    unsetenv("FWH_TEST_UNSET");
    setenv("FWH_TEST_CHOSEN", "user", 1);

    set_own_environment("FWH_TEST_UNSET", "own");
    set_own_environment("FWH_TEST_CHOSEN", "own");

    EXPECT_STREQ(std::getenv("FWH_TEST_UNSET"), "own");
    EXPECT_STREQ(std::getenv("FWH_TEST_CHOSEN"), "user");
    // Only what it set is taken away from the programs opened for the user.
    auto names = own_environment_names();
    EXPECT_NE(std::find(names.begin(), names.end(), "FWH_TEST_UNSET"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "FWH_TEST_CHOSEN"), names.end());
}

}  // namespace
}  // namespace fwh
