#include <gtest/gtest.h>

#include <algorithm>

#include "config/build_config.h"
#include "window/navigation.h"

namespace fwh {
namespace {

// Fails the test when the text does not parse, and returns false for it.
bool internal(const std::string& text) {
    auto address = url::parse(text);
    EXPECT_TRUE(address) << text;
    return address && is_internal_url(*address);
}

// Uppercases bytewise so the case-insensitive check can be built from SERVICE_HOST, whatever it
// holds.
std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

TEST(Navigation, TheAllowListKeepsTheServiceAndTheProgramsOwnPages) {
    const std::string host(build::SERVICE_HOST);
    const std::pair<std::string, bool> cases[] = {
        {"https://" + host + "/dashboard", true},
        {"http://" + host + "/", true},
        {"https://www." + host + "/x", true},
        {"HTTPS://WWW." + upper(host) + "/Path", true},
        {"https://" + host + ":8443/x", true},
        {"https://user:secret@" + host + "/x", true},
        {"https://app." + host + "/", false},
        {"https://" + host + "./", false},
        {"ftp://" + host + "/file", false},
        {"https://example.org/", false},
        {"http://app.localhost/index.html", true},
        {"https://app.localhost/", true},
        {"fernwhistle://app.localhost/index.html", true},
        {"about:blank", true},
        {"data:text/html,hi", true},
        {"blob:https://example.org/1234", true},
        {"mailto:someone@example.org", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
    };
    for (const auto& [address, expected] : cases) EXPECT_EQ(internal(address), expected) << address;
}

TEST(Navigation, InternationalHostsAreComparedInTheirAsciiForm) {
    // The URL parser converts an internationalised host to its punycode form, so host comparisons
    // only ever see ASCII.
    auto address = url::parse("https://bücher.example/");
    ASSERT_TRUE(address);
    EXPECT_EQ(address->host(), "xn--bcher-kva.example");
}

}  // namespace
}  // namespace fwh
