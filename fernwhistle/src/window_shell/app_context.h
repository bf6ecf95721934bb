#pragma once
// Everything fixed at build time that the program hands to the shell once,
// before the shell is built.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/icon.h"
#include "base/version.h"
#include "window_shell/local_pages.h"
#include "window_shell/permissions.h"

namespace fwh::shell {

struct AppConfiguration {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::string frontend_dist;
    std::vector<std::string> bundle_icons;
    bool content_security_policy = false;  // none is configured
    bool global_script_object = true;
    nlohmann::json plugins;  // plugin name -> its section
};

struct AppPackageInfo {
    std::string name;
    Version version;
    std::string authors;
    std::string_view description;
    std::string_view internal_name;
};

// Pages reach the shell's commands directly; there is no isolation layer.
enum class BridgeMode { Direct };

struct AppContext {
    AppConfiguration configuration;
    std::optional<Icon> default_window_icon;
    AppPackageInfo package_info;
    PermissionCatalogue catalogue;
    PermissionTable permissions;
    std::unique_ptr<LocalPages> pages;
    BridgeMode bridge_mode = BridgeMode::Direct;
    std::vector<std::string_view> global_api_scripts;  // core, log-on start, updater
};

}  // namespace fwh::shell
