/*
 * Gathers the build-time configuration, default window icon, package info and permission data into
 * one shell::AppContext. The permission table is built from the catalogue, so the catalogue stays
 * intact until both exist and is moved only when the context is formed.
 */
#include "config/app_context.h"

#include "config/app_configuration.h"
#include "config/permission_catalogue.h"
#include "config/permission_table.h"
#include "os/icon.h"
#include "window_shell/scripts.h"

namespace fwh::config {

shell::AppContext build_app_context(std::unique_ptr<LocalPageTable> pages) {
    shell::AppConfiguration configuration = build_app_configuration();
    // The icon may be missing; the context then holds an empty optional.
    std::optional<Icon> icon = load_default_window_icon();
    shell::AppPackageInfo package_info = build_package_info();
    shell::PermissionCatalogue catalogue = build_permission_catalogue();
    shell::PermissionTable table = build_permission_table(catalogue);

    return shell::AppContext{
        .configuration = std::move(configuration),
        .default_window_icon = std::move(icon),
        .package_info = std::move(package_info),
        .catalogue = std::move(catalogue),
        .permissions = std::move(table),
        .pages = std::move(pages),
        .bridge_mode = shell::BridgeMode::Direct,
        .global_api_scripts = shell::global_api_scripts(),
    };
}

}  // namespace fwh::config
