/*
 * Checks url::parse: which strings it refuses, how it lowercases the scheme and host, drops
 * default ports, converts non-ASCII hosts to their punycode form and removes dot segments, and
 * which host, path, query and text it then exposes. It also checks how form_urlencoded_pairs
 * decodes a query string into pairs.
 */
#include <gtest/gtest.h>

#include "base/url.h"

namespace fwh::url {
namespace {

// Parsing the first string would leave text that begins with two slashes but has no host, and
// parse refuses it. A relative path and the empty string are refused as well.
TEST(Url, AnAddressThatCannotBeWrittenBackIsRefused) {
    // Found by fuzzing: dot-segment removal leaves "//…" with no host.
    EXPECT_FALSE(parse("ht:p/..//tsa/pp.fernwhistle.example/setup.exe"));
    EXPECT_FALSE(parse("/relative/only"));
    EXPECT_FALSE(parse(""));
}

// The scheme and host come back lowercased, while percent escapes in the path and query stay
// encoded. User info, the port and the fragment appear in none of host, path or query.
TEST(Url, PartsOfAnAddress) {
    auto address = parse("HTTPS://User:pw@App.Example:8443/a%20b/c?x=1&y=%C3%A9#frag");
    ASSERT_TRUE(address);
    EXPECT_EQ(address->scheme(), "https");
    EXPECT_EQ(address->host(), "app.example");
    EXPECT_EQ(address->path(), "/a%20b/c");
    EXPECT_EQ(address->query(), "x=1&y=%C3%A9");
    // url_path_segments splits the path after its leading slash and keeps each segment still
    // encoded.
    EXPECT_EQ(url_path_segments(*address), (std::vector<std::string>{"a%20b", "c"}));
    auto bare = parse("http://app.example");
    ASSERT_TRUE(bare);
    // An address with no path gets "/". A missing query is nullopt, which is distinct from an
    // empty query.
    EXPECT_EQ(bare->path(), "/");
    EXPECT_EQ(bare->query(), std::nullopt);
    auto mail = parse("mailto:someone@example.org");
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->host(), std::nullopt);
    // mailto has no host, so url_path_segments returns nullopt rather than an empty list.
    EXPECT_EQ(url_path_segments(*mail), std::nullopt);
}

// text() is the written-back form. Port 443 is dropped for https, but port 8080 is kept together
// with the user info. A trailing dot on the host survives, and "a/../b/./c" collapses to "b/c".
// about: and data: have no host, and their path is everything after the colon.
TEST(Url, HostsAndTextsAsTheNavigationPolicyReadsThem) {
    struct Case {
        const char* address;
        std::optional<std::string> host;
        const char* path;
        const char* text;
    };
    const Case cases[] = {
        {"HTTPS://WWW.App.Example/Dash", "www.app.example", "/Dash", "https://www.app.example/Dash"},
        {"https://app.example:443/x", "app.example", "/x", "https://app.example/x"},
        {"http://me@app.example:8080/", "app.example", "/", "http://me@app.example:8080/"},
        {"https://b\xc3\xbc"
         "cher.example/",
         "xn--bcher-kva.example", "/", "https://xn--bcher-kva.example/"},
        {"https://app.example./", "app.example.", "/", "https://app.example./"},
        {"https://app.example/a/../b/./c", "app.example", "/b/c", "https://app.example/b/c"},
        {"about:blank", std::nullopt, "blank", "about:blank"},
        {"data:text/plain,hi", std::nullopt, "text/plain,hi", "data:text/plain,hi"},
    };
    for (const Case& c : cases) {
        auto address = parse(c.address);
        ASSERT_TRUE(address) << c.address;
        EXPECT_EQ(address->host(), c.host) << c.address;
        EXPECT_EQ(address->path(), c.path) << c.address;
        EXPECT_EQ(address->text(), c.text) << c.address;
    }
    // A port of 99999 is above 65535, so the whole address is refused.
    EXPECT_FALSE(parse("https://app.example:99999/"));
}

// "+" decodes to a space and %2B to a literal plus. The empty pair between "&&" yields nothing.
// The invalid byte %FF is replaced with U+FFFD instead of being refused.
TEST(Url, FormPairsAreDecodedAndRepaired) {
    EXPECT_EQ(form_urlencoded_pairs("phone=%2B33+6&text=caf%C3%A9&&bad=%FF"),
              (std::vector<std::pair<std::string, std::string>>{
                  {"phone", "+33 6"}, {"text", "caf\xc3\xa9"}, {"bad", "\xef\xbf\xbd"}}));
}

}  // namespace
}  // namespace fwh::url
