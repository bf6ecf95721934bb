#pragma once
// The shell's definition of the permissions of its built-in services and of
// the log-on start service and the updater. It names permissions; it grants
// nothing by itself.
#include <string>
#include <string_view>

#include "window_shell/permissions.h"

namespace fwh::config {

// 12 service entries; for each command an "allow-" and a "deny-" item, and
// one default set per service.
shell::PermissionCatalogue build_permission_catalogue();

// The identifier part of an item: "set_icon" becomes "set-icon".
std::string hyphenated(std::string_view command);

}  // namespace fwh::config
