// The configuration the program hands the shell and the updater.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/app_configuration.h"
#include "config/build_config.h"

namespace {

// nlohmann::json stores object members in a std::map by default, so keys come out sorted; each
// expected key list below is written in sorted order.
std::vector<std::string> keys_of(const nlohmann::json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    return keys;
}

TEST(AppConfiguration, NamesTheProductItsPagesAndIcons) {
    const fwh::shell::AppConfiguration configuration = fwh::config::build_app_configuration();
    EXPECT_EQ(configuration.product_name, "Fernwhistle");
    EXPECT_EQ(configuration.version, "0.4.0");
    EXPECT_EQ(configuration.identifier, fwh::build::APP_IDENTIFIER);
    // Pins the identifier's length as well as its value.
    EXPECT_EQ(configuration.identifier.size(), 23u);
    EXPECT_EQ(configuration.frontend_dist, "../src");
    EXPECT_EQ(configuration.bundle_icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                                    "icons/128x128@2x.png", "icons/icon.ico"}));
    // The configuration sets no content security policy.
    EXPECT_FALSE(configuration.content_security_policy);
    EXPECT_TRUE(configuration.global_script_object);
}

TEST(AppConfiguration, PluginSectionHoldsOnlyTheUpdaterWithItsExactKeys) {
    const nlohmann::json& plugins = fwh::config::build_app_configuration().plugins;
    ASSERT_TRUE(plugins.is_object());
    EXPECT_EQ(keys_of(plugins), std::vector<std::string>{"updater"});
    const nlohmann::json& updater = plugins.at("updater");

    std::vector<std::string> expected_keys = {"endpoints", "pubkey", "windows"};
    // A build-time flag decides which key set is expected and which scheme the service origin must
    // use.
    if (fwh::build::INSECURE_TRANSPORT) {
        // Only the plain-http demo and test builds switch this on.
        EXPECT_TRUE(fwh::build::SERVICE_ORIGIN.starts_with("http:"));
        EXPECT_EQ(updater.at("dangerousInsecureTransportProtocol"), true);
        // This key sorts before "endpoints", so inserting it at the front keeps the list in the
        // order keys_of returns.
        expected_keys.insert(expected_keys.begin(), "dangerousInsecureTransportProtocol");
    } else {
        EXPECT_TRUE(fwh::build::SERVICE_ORIGIN.starts_with("https:"));
    }
    EXPECT_EQ(keys_of(updater), expected_keys);

    // Exactly one endpoint: the build's update endpoint.
    EXPECT_EQ(updater.at("endpoints"), nlohmann::json::array({std::string(fwh::build::UPDATE_ENDPOINT)}));
    EXPECT_TRUE(updater.at("endpoints")[0].get<std::string>().ends_with("/desktop/latest.json"));
    // The windows section holds only installMode, set to passive.
    EXPECT_EQ(updater.at("windows"), nlohmann::json({{"installMode", "passive"}}));

    // The configured key, as base64 of the key text without padding.
    const std::string pubkey = updater.at("pubkey").get<std::string>();
    EXPECT_EQ(pubkey, fwh::build::UPDATER_PUBKEY);
    EXPECT_FALSE(pubkey.empty());
    EXPECT_FALSE(pubkey.ends_with("="));
}

// The version text is parsed into numeric parts, with empty pre-release and build fields; authors
// stays empty.
TEST(AppPackageInfo, HoldsTheProductsNameAndParsedVersion) {
    const fwh::shell::AppPackageInfo info = fwh::config::build_package_info();
    EXPECT_EQ(info.name, "Fernwhistle");
    EXPECT_EQ(info.version.major, 0u);
    EXPECT_EQ(info.version.minor, 4u);
    EXPECT_EQ(info.version.patch, 0u);
    EXPECT_EQ(info.version.pre_release, "");
    EXPECT_EQ(info.version.build, "");
    EXPECT_EQ(info.authors, "");
    EXPECT_EQ(info.description, "Fernwhistle desktop app");
    EXPECT_EQ(info.internal_name, "fernwhistle");
}

}  // namespace
