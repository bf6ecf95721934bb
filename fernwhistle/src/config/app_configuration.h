#pragma once
// What the program tells the shell about itself, fixed when it is built.
#include "window_shell/app_context.h"

namespace fwh::config {

// Product, version, identifier, page folder, bundle icons, and the updater's
// section of the plugin configuration.
shell::AppConfiguration build_app_configuration();

// Name, version, authors, description and internal name. The version text is
// fixed at build time; one that does not parse is a fatal failure.
shell::AppPackageInfo build_package_info();

}  // namespace fwh::config
