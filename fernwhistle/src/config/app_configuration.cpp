/*
 * Fills the shell's app configuration and package info from build:: constants. The updater
 * plugin's settings are built as JSON. build_app_configuration only copies values, while
 * build_package_info parses build::VERSION and treats a failed parse as fatal.
 */
#include "config/app_configuration.h"

#include <string>

#include "config/build_config.h"
#include "base/fatal.h"
#include "base/version.h"

namespace fwh::config {

namespace {

constexpr std::string_view FRONTEND_DIST = "../src";
constexpr std::string_view BUNDLE_ICONS[] = {
    "icons/32x32.png",
    "icons/128x128.png",
    "icons/128x128@2x.png",
    "icons/icon.ico",
};
constexpr std::string_view DESCRIPTION = "Fernwhistle desktop app";
constexpr std::string_view INTERNAL_NAME = "fernwhistle";

// Every updater setting not named here keeps the updater's default. The
// insecure-transport switch exists only in builds whose service speaks
// plain http (the demo and test builds).
nlohmann::json updater_section() {
    // Exactly one update endpoint is listed, taken from the build constant, together with the
    // build's public key and the Windows install mode.
    nlohmann::json section = {
        {"endpoints", nlohmann::json::array({std::string(build::UPDATE_ENDPOINT)})},
        {"pubkey", std::string(build::UPDATER_PUBKEY)},
        {"windows", {{"installMode", "passive"}}},
    };
    // Because of if constexpr, other builds leave the key out of the JSON entirely rather than
    // setting it to false.
    if constexpr (build::INSECURE_TRANSPORT) section["dangerousInsecureTransportProtocol"] = true;
    return section;
}

}  // namespace

shell::AppConfiguration build_app_configuration() {
    shell::AppConfiguration configuration;
    configuration.product_name = std::string(build::PRODUCT_NAME);
    configuration.version = std::string(build::VERSION);
    configuration.identifier = std::string(build::APP_IDENTIFIER);
    configuration.frontend_dist = std::string(FRONTEND_DIST);
    configuration.bundle_icons.assign(std::begin(BUNDLE_ICONS), std::end(BUNDLE_ICONS));
    configuration.content_security_policy = false;
    configuration.global_script_object = true;
    // The updater section is the only entry under plugins, keyed "updater".
    configuration.plugins = nlohmann::json::object({{"updater", updater_section()}});
    return configuration;
}

shell::AppPackageInfo build_package_info() {
    // parse_version is strict, so "1.2.0-beta.1" parses, while "v1.2.0" would fail here.
    Result<Version> version = parse_version(build::VERSION);
    // The message carries the parser's own reason after the fixed prefix.
    if (!version) fatal_failure("the program's version does not parse: " + version.error().message);
    return shell::AppPackageInfo{
        .name = std::string(build::PRODUCT_NAME),
        .version = std::move(*version),
        .authors = "",
        .description = DESCRIPTION,
        .internal_name = INTERNAL_NAME,
    };
}

}  // namespace fwh::config
