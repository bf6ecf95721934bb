// The "updater" section of the configuration, and this build's platform keys.
#include <algorithm>
#include <array>

#include "base/url.h"
#include "updater/updater.h"

namespace fwh::updater {

namespace {

using json = nlohmann::json;

// Absent or null reads as false; any other non-boolean, such as the text "true", is an error.
Result<bool> read_switch(const json& section, const char* name) {
    auto found = section.find(name);
    if (found == section.end() || found->is_null()) return false;
    if (!found->is_boolean()) return fail(std::string("updater setting \"") + name + "\" must be true or false");
    return found->get<bool>();
}

// One non-text item rejects the whole list; an empty array gives an empty vector.
Result<std::vector<std::string>> read_texts(const json& value, const std::string& name) {
    if (!value.is_array()) return fail("updater setting \"" + name + "\" must be an array of texts");
    std::vector<std::string> texts;
    for (const json& item : value) {
        if (!item.is_string()) return fail("updater setting \"" + name + "\" must be an array of texts");
        texts.push_back(item.get<std::string>());
    }
    return texts;
}

// A missing or null "windows" object keeps the defaults of install mode "passive" and no installer
// arguments; an error in one key leaves settings partly filled, but the caller discards them.
Result<> read_windows(const json& section, Settings& settings) {
    auto windows = section.find("windows");
    if (windows == section.end() || windows->is_null()) return {};
    if (!windows->is_object()) return fail("updater setting \"windows\" must be an object");
    if (auto mode = windows->find("installMode"); mode != windows->end() && !mode->is_null()) {
        // The match is case-sensitive, so "Quiet" is refused.
        static constexpr std::array<std::string_view, 3> modes = {"basicUi", "quiet", "passive"};
        if (!mode->is_string() || std::find(modes.begin(), modes.end(), mode->get<std::string>()) == modes.end())
            return fail("updater setting \"installMode\" must be \"basicUi\", \"quiet\" or \"passive\"");
        settings.install_mode = mode->get<std::string>();
    }
    if (auto arguments = windows->find("installerArgs"); arguments != windows->end() && !arguments->is_null()) {
        auto texts = read_texts(*arguments, "installerArgs");
        if (!texts) return std::unexpected(texts.error());
        settings.installer_arguments = std::move(*texts);
    }
    return {};
}

}  // namespace

Result<Settings> read_settings(const json& section) {
    // Checks run in a fixed order and the first failure is returned, so no partly read Settings
    // reaches the caller.
    if (!section.is_object()) return fail("the updater's configuration section must be an object");
    Settings settings;

    auto pubkey = section.find("pubkey");
    // Only the type of pubkey is checked here; its base64 and minisign form are checked when a
    // signature is verified.
    if (pubkey == section.end() || pubkey->is_null()) return fail("the updater's configuration has no \"pubkey\"");
    if (!pubkey->is_string()) return fail("updater setting \"pubkey\" must be a text");
    settings.pubkey = pubkey->get<std::string>();

    // Pairs a JSON key with a pointer to a bool member, so one loop reads all five switches.
    struct Switch {
        const char* name;
        bool Settings::*field;
    };
    static constexpr std::array<Switch, 5> switches = {{
        {"dangerousInsecureTransportProtocol", &Settings::dangerous_insecure_transport},
        {"dangerousAcceptInvalidCerts", &Settings::dangerous_accept_invalid_certs},
        {"dangerousAcceptInvalidHostnames", &Settings::dangerous_accept_invalid_hostnames},
        {"requireSignedVersion", &Settings::require_signed_version},
        {"allowDowngrades", &Settings::allow_downgrades},
    }};
    // The switches are read before the endpoints because the endpoint check below depends on
    // dangerous_insecure_transport.
    for (const Switch& each : switches) {
        auto value = read_switch(section, each.name);
        if (!value) return std::unexpected(value.error());
        settings.*each.field = *value;
    }

    // An absent or null "endpoints" leaves the list empty; build_updater and find_release then
    // refuse to check for updates.
    if (auto endpoints = section.find("endpoints"); endpoints != section.end() && !endpoints->is_null()) {
        auto texts = read_texts(*endpoints, "endpoints");
        if (!texts) return std::unexpected(texts.error());
        for (const std::string& endpoint : *texts) {
            auto address = url::parse(endpoint);
            if (!address) return fail("updater endpoint is not a valid address: " + endpoint);
            const std::string& scheme = address->scheme();
            if (scheme != "https" && !(scheme == "http" && settings.dangerous_insecure_transport))
                return fail("updater endpoint must use https (\"dangerousInsecureTransportProtocol\" is off): " +
                            endpoint);
        }
        settings.endpoints = std::move(*texts);
    }

    if (auto windows = read_windows(section, settings); !windows) return std::unexpected(windows.error());
    return settings;
}

// For ("windows", "x86_64", "nsis") this gives {"windows-x86_64-nsis", "windows-x86_64"}, so the
// more specific key is tried first; with no kind it gives only {"windows-x86_64"}.
std::vector<std::string> platform_keys_for(std::string_view os, std::string_view arch,
                                           std::optional<std::string_view> package_kind) {
    std::string short_key = std::string(os) + "-" + std::string(arch);
    if (!package_kind) return {short_key};
    return {short_key + "-" + std::string(*package_kind), short_key};
}

// Chosen at compile time; a target with none of these macros does not build.
std::string_view build_architecture() {
#if defined(__x86_64__) || defined(_M_X64)
    return "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
    return "aarch64";
#elif defined(__i386__) || defined(_M_IX86)
    return "i686";
#elif defined(__arm__)
    return "armv7";
#else
#error "unknown architecture for the updater's platform keys"
#endif
}

}  // namespace fwh::updater
