/*
 * Checks main_layout, which divides the window's inner size by the scale factor and splits the
 * logical result into a fixed-height titlebar on top and a content view below it.
 */
#include <gtest/gtest.h>

#include "window/layout.h"

namespace fwh {
namespace {

TEST(Layout, ViewsFollowTheLogicalInnerSize) {
    // 1920 x 1200 at scale 1.5 is 1280 x 800 logical, so the titlebar is 1280 x 36 and the content
    // gets 800 - 36 = 764.
    MainLayout at_150 = main_layout({1920, 1200}, 1.5);
    EXPECT_DOUBLE_EQ(at_150.titlebar.position.x, 0);
    EXPECT_DOUBLE_EQ(at_150.titlebar.position.y, 0);
    EXPECT_DOUBLE_EQ(at_150.titlebar.size.width, 1280);
    EXPECT_DOUBLE_EQ(at_150.titlebar.size.height, 36);
    EXPECT_DOUBLE_EQ(at_150.content.position.y, 36);
    EXPECT_DOUBLE_EQ(at_150.content.size.width, 1280);
    EXPECT_DOUBLE_EQ(at_150.content.size.height, 764);

    MainLayout plain = main_layout({1280, 800}, 1.0);
    EXPECT_DOUBLE_EQ(plain.content.size.height, 764);
}

TEST(Layout, ContentNeverGetsANegativeHeight) {
    // With only 20 of height the titlebar keeps its 36, and the content is clamped to 0 instead of
    // 20 - 36 = -16.
    MainLayout tiny = main_layout({300, 20}, 1.0);
    EXPECT_DOUBLE_EQ(tiny.content.size.height, 0);
    EXPECT_DOUBLE_EQ(tiny.titlebar.size.height, 36);
}

}  // namespace
}  // namespace fwh
