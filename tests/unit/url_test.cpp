#include <gtest/gtest.h>

#include "base/url.h"

namespace fwh::url {
namespace {

TEST(Url, AnAddressThatCannotBeWrittenBackIsRefused) {
    // Found by fuzzing: dot-segment removal leaves "//…" with no host.
    EXPECT_FALSE(parse("ht:p/..//tsa/pp.fernwhistle.example/setup.exe"));
    EXPECT_FALSE(parse("/relative/only"));
    EXPECT_FALSE(parse(""));
}

TEST(Url, PartsOfAnAddress) {
    auto address = parse("HTTPS://User:pw@App.Example:8443/a%20b/c?x=1&y=%C3%A9#frag");
    ASSERT_TRUE(address);
    EXPECT_EQ(address->scheme(), "https");
    EXPECT_EQ(address->host(), "app.example");
    EXPECT_EQ(address->path(), "/a%20b/c");
    EXPECT_EQ(address->query(), "x=1&y=%C3%A9");
    EXPECT_EQ(url_path_segments(*address), (std::vector<std::string>{"a%20b", "c"}));
    auto bare = parse("http://app.example");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->path(), "/");
    EXPECT_EQ(bare->query(), std::nullopt);
    auto mail = parse("mailto:someone@example.org");
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->host(), std::nullopt);
    EXPECT_EQ(url_path_segments(*mail), std::nullopt);
}

}  // namespace
}  // namespace fwh::url
