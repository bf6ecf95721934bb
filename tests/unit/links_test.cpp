/*
 * Tests three link helpers. percent_encode escapes every byte except the unreserved ones as
 * uppercase %XX. query_value finds and decodes one query parameter. whatsapp_link rewrites a web
 * chat address into the app's own scheme, or gives nothing when the address is not one of those.
 */
#include <gtest/gtest.h>

#include "window/links.h"

namespace fwh {
namespace {

// A parse failure marks the test failed without stopping it, and the test goes on with a default
// url::Url.
url::Url parsed(const std::string& text) {
    auto address = url::parse(text);
    EXPECT_TRUE(address) << text;
    return address.value_or(url::Url{});
}

TEST(Links, PercentEncodeKeepsOnlyUnreservedCharacters) {
    EXPECT_EQ(percent_encode(""), "");
    EXPECT_EQ(percent_encode("Az09-._~"), "Az09-._~");
    EXPECT_EQ(percent_encode("Hi you"), "Hi%20you");
    EXPECT_EQ(percent_encode("+123"), "%2B123");
    // Escaping works on UTF-8 bytes, so each byte of a multibyte character gets its own %XX group;
    // + is escaped too, so it is never read back as a space.
    EXPECT_EQ(percent_encode("é/?&="), "%C3%A9%2F%3F%26%3D");
}

TEST(Links, QueryValueDecodesTheFirstMatchingPair) {
    // Keys match case-sensitively and only the first occurrence counts. A + in a value decodes to
    // a space, an empty value gives an empty string rather than nothing, a key with no = also
    // gives an empty string, and bytes that are not valid UTF-8 become U+FFFD.
    auto address = parsed("https://wa.me/1?text=Hi+you&text=second&Text=capital&phone=&x=%C3%A9&bad=%FF");
    EXPECT_EQ(query_value(address, "text"), "Hi you");
    EXPECT_EQ(query_value(address, "Text"), "capital");
    EXPECT_EQ(query_value(address, "phone"), "");
    EXPECT_EQ(query_value(address, "x"), "é");
    EXPECT_EQ(query_value(address, "bad"), "\uFFFD");
    EXPECT_EQ(query_value(address, "missing"), std::nullopt);
    EXPECT_EQ(query_value(parsed("https://wa.me/1"), "text"), std::nullopt);
    EXPECT_EQ(query_value(parsed("https://x.example/?flag&&text"), "flag"), "");
}

TEST(Links, WhatsAppWebLinksBecomeApplicationLinks) {
    // The phone comes from the phone parameter, or from the short-link host's path after the
    // slashes around it are trimmed. It is then percent-encoded, so inner slashes survive as %2F.
    // Empty phone and text values are dropped, only the first text is kept and re-encoded with
    // %20, and paths other than send or sendnow give no link.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"https://api.whatsapp.com/send?phone=123&text=Hello%20there", "whatsapp://send?phone=123&text=Hello%20there"},
        {"https://web.whatsapp.com/send/?phone=33612&text=a", "whatsapp://send?phone=33612&text=a"},
        {"https://api.whatsapp.com/sendnow?phone=1", "whatsapp://send?phone=1"},
        {"https://wa.me/123?text=Hi+you", "whatsapp://send?phone=123&text=Hi%20you"},
        {"https://wa.me/+123/", "whatsapp://send?phone=%2B123"},
        {"https://wa.me//12/34//", "whatsapp://send?phone=12%2F34"},
        {"https://wa.me/", "whatsapp://send?"},
        {"https://wa.me/?text=", "whatsapp://send?text="},
        {"https://api.whatsapp.com/send?phone=&text=", "whatsapp://send?text="},
        {"https://api.whatsapp.com/send?text=a&text=b&Text=c", "whatsapp://send?text=a"},
        {"https://api.whatsapp.com/", std::nullopt},
        {"https://api.whatsapp.com/chat", std::nullopt},
        {"https://example.org/send?phone=1", std::nullopt},
        {"whatsapp://send?phone=1", std::nullopt},
        {"mailto:someone@example.org", std::nullopt},
    };
    for (const auto& [address, link] : cases) EXPECT_EQ(whatsapp_link(parsed(address)), link) << address;
}

}  // namespace
}  // namespace fwh
