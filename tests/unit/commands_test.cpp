/*
 * Checks the window code's path comparison, theme choice and update status payload against fixed
 * tables of inputs and expected results.
 */
#include <gtest/gtest.h>

#include "window/commands.h"
#include "window/theme.h"
#include "window/updates.h"

namespace fwh {
namespace {

TEST(Commands, PathsCompareComponentByComponent) {
    // The separators / and backslash compare equal, empty and "." components are skipped, and a
    // trailing separator is ignored. The drive letter ignores case but later components do not,
    // ".." is not resolved, and a relative path differs from an absolute one.
    const std::tuple<std::string, std::string, bool> cases[] = {
        {"C:\\Users\\u\\Downloads\\a.pdf", "C:/Users/u/Downloads/a.pdf", true},
        {"c:\\Users\\u\\a.pdf", "C:\\Users\\u\\a.pdf", true},
        {"C:\\Users\\U\\a.pdf", "C:\\Users\\u\\a.pdf", false},
        {"/home/u//Downloads/./a.pdf", "/home/u/Downloads/a.pdf", true},
        {"/home/u/Downloads/", "/home/u/Downloads", true},
        {"/home/u/Downloads/a.pdf", "home/u/Downloads/a.pdf", false},
        {"/home/u/Downloads/A.pdf", "/home/u/Downloads/a.pdf", false},
        {"/home/u/x/../a.pdf", "/home/u/a.pdf", false},
        {"same text", "same text", true},
    };
    for (const auto& [a, b, equal] : cases) EXPECT_EQ(same_path(a, b), equal) << a << " vs " << b;
}

TEST(Theme, TheFirstThemeCookieDecides) {
    using Cookies = std::vector<shell::Cookie>;
    // Only a cookie named exactly theme counts, and the first one decides. An empty or unknown
    // value gives light, while system is kept as it is.
    EXPECT_EQ(theme_from_cookies({}), "light");
    EXPECT_EQ(theme_from_cookies(Cookies{{"session", "x"}}), "light");
    EXPECT_EQ(theme_from_cookies(Cookies{{"theme", "dark"}}), "dark");
    EXPECT_EQ(theme_from_cookies(Cookies{{"theme", "system"}}), "system");
    EXPECT_EQ(theme_from_cookies(Cookies{{"theme", "Dark"}}), "light");
    EXPECT_EQ(theme_from_cookies(Cookies{{"theme", ""}}), "light");
    EXPECT_EQ(theme_from_cookies(Cookies{{"Theme", "dark"}}), "light");
    EXPECT_EQ(theme_from_cookies(Cookies{{"theme", "dark"}, {"theme", "light"}}), "dark");
    EXPECT_EQ(theme_from_cookies(Cookies{{"theme", "light"}, {"theme", "dark"}}), "light");
}

TEST(Theme, ParseThemeFollowsTheSystemForAnythingButLightAndDark) {
    EXPECT_EQ(parse_theme("light"), shell::WindowTheme::Light);
    EXPECT_EQ(parse_theme("dark"), shell::WindowTheme::Dark);
    EXPECT_EQ(parse_theme("system"), shell::WindowTheme::None);
    EXPECT_EQ(parse_theme(""), shell::WindowTheme::None);
    EXPECT_EQ(parse_theme("Dark"), shell::WindowTheme::None);
    // With a default App, only the text dark counts as dark in these cases.
    EXPECT_FALSE(is_dark_theme(shell::App{}, ""));
    EXPECT_FALSE(is_dark_theme(shell::App{}, "light"));
    EXPECT_TRUE(is_dark_theme(shell::App{}, "dark"));
}

TEST(Updates, StatusPayloadIsCompact) {
    // Keys appear in sorted order with no spaces, and quotes inside the version are escaped.
    EXPECT_EQ(update_status_json({"1.0.0", "available"}), R"({"state":"available","version":"1.0.0"})");
    EXPECT_EQ(update_status_json({"0.5.0-rc.1+\"x\"", "failed"}), R"({"state":"failed","version":"0.5.0-rc.1+\"x\""})");
}

}  // namespace
}  // namespace fwh
