// The "updater" section of the configuration.
#include <gtest/gtest.h>

#include "updater/updater.h"

namespace fwh::updater {
namespace {

using json = nlohmann::json;

// Only endpoints, pubkey and windows.installMode are given; every other field must keep its false
// or empty default.
TEST(Settings, TheProgramsSectionKeepsEveryDefault) {
    auto settings = read_settings(json::parse(R"({
        "endpoints": ["https://app.fernwhistle.example/desktop/latest.json"],
        "pubkey": "KEY",
        "windows": {"installMode": "passive"}})"));
    ASSERT_TRUE(settings) << settings.error().message;
    EXPECT_EQ(settings->endpoints, (std::vector<std::string>{"https://app.fernwhistle.example/desktop/latest.json"}));
    EXPECT_EQ(settings->pubkey, "KEY");
    EXPECT_EQ(settings->install_mode, "passive");
    EXPECT_TRUE(settings->installer_arguments.empty());
    EXPECT_FALSE(settings->dangerous_insecure_transport);
    EXPECT_FALSE(settings->dangerous_accept_invalid_certs);
    EXPECT_FALSE(settings->dangerous_accept_invalid_hostnames);
    EXPECT_FALSE(settings->require_signed_version);
    EXPECT_FALSE(settings->allow_downgrades);
}

// Keys are camelCase in JSON and snake_case in the settings. In the raw string, "C:\\Fern" is two
// backslashes of JSON text that decode to the single backslash the C++ literal expects. The http
// endpoint is accepted only because the insecure switch is on in the same section.
TEST(Settings, ReadsEverySwitchAndInstallerArguments) {
    auto settings = read_settings(json::parse(R"({
        "endpoints": ["http://127.0.0.1:8000/desktop/latest.json"], "pubkey": "KEY",
        "dangerousInsecureTransportProtocol": true, "dangerousAcceptInvalidCerts": true,
        "dangerousAcceptInvalidHostnames": true, "requireSignedVersion": true, "allowDowngrades": true,
        "windows": {"installMode": "basicUi", "installerArgs": ["/D=C:\\Fern", "/NCRC"]}})"));
    ASSERT_TRUE(settings) << settings.error().message;
    EXPECT_TRUE(settings->dangerous_insecure_transport);
    EXPECT_TRUE(settings->dangerous_accept_invalid_certs);
    EXPECT_TRUE(settings->dangerous_accept_invalid_hostnames);
    EXPECT_TRUE(settings->require_signed_version);
    EXPECT_TRUE(settings->allow_downgrades);
    EXPECT_EQ(settings->install_mode, "basicUi");
    EXPECT_EQ(settings->installer_arguments, (std::vector<std::string>{"/D=C:\\Fern", "/NCRC"}));
}

TEST(Settings, NoEndpointIsNotAnErrorHere) {
    // build_updater refuses it later; start-up does not.
    auto settings = read_settings(json::parse(R"({"pubkey": "KEY"})"));
    ASSERT_TRUE(settings);
    EXPECT_TRUE(settings->endpoints.empty());
    EXPECT_EQ(settings->install_mode, "passive");
}

// Each section must be refused, and the error message must contain the part that names the
// offending key or rule. Notable cases: an http endpoint fails even next to an https one; ftp
// fails even with the insecure switch, and its message still mentions https; endpoints given as a
// string and not an array fail; an installMode of "silent" is not one of the accepted values.
TEST(Settings, Refusals) {
    struct Case {
        const char* section;
        const char* message_part;
    };
    const Case cases[] = {
        {R"({"endpoints": ["https://s.example/latest.json"]})", "pubkey"},
        {R"({"pubkey": null})", "pubkey"},
        {R"({"pubkey": 5})", "pubkey"},
        {R"({"pubkey": "K", "endpoints": ["http://s.example/latest.json"]})", "https"},
        {R"({"pubkey": "K", "endpoints": ["https://s.example/a", "http://s.example/b"]})", "https"},
        {R"({"pubkey": "K", "endpoints": ["ftp://s.example/latest.json"], "dangerousInsecureTransportProtocol": true})",
         "https"},
        {R"({"pubkey": "K", "endpoints": ["not an address"]})", "address"},
        {R"({"pubkey": "K", "endpoints": "https://s.example/latest.json"})", "endpoints"},
        {R"({"pubkey": "K", "allowDowngrades": "yes"})", "allowDowngrades"},
        {R"({"pubkey": "K", "windows": {"installMode": "silent"}})", "installMode"},
        {R"({"pubkey": "K", "windows": {"installerArgs": [1]}})", "installerArgs"},
        {R"("pubkey")", "object"},
    };
    for (const Case& c : cases) {
        // Every section here is valid JSON, so json::parse succeeds and each refusal comes from
        // read_settings.
        auto settings = read_settings(json::parse(c.section));
        ASSERT_FALSE(settings) << c.section;
        EXPECT_NE(settings.error().message.find(c.message_part), std::string::npos)
            << c.section << ": " << settings.error().message;
    }
}

}  // namespace
}  // namespace fwh::updater
