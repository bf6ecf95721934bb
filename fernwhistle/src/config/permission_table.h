#pragma once
// The program's grants, resolved through the permission catalogue into the
// table the shell checks every built-in command call against.
#include <string>
#include <string_view>
#include <vector>

#include "window_shell/permissions.h"

namespace fwh::config {

// One command reached by a grant: the service that holds the item, and the command.
struct ResolvedCommand {
    std::string service;
    std::string command;
};

// Resolves an identifier qualified with its service key ("core:window:allow-close",
// "core:default"): a group stands for its members, an "allow-" item for its
// one command. Every reference counts, so a command reached twice is listed
// twice. An identifier the catalogue does not hold is a fatal failure: the
// grants are fixed at build time.
std::vector<ResolvedCommand> resolve_permission(const shell::PermissionCatalogue& catalogue,
                                                std::string_view qualified_identifier);

// "plugin:" + the service's name ("core:window" is "window") + "|" + the command.
std::string command_key(std::string_view service, std::string_view command);

// The program's grants, all for local pages in the window labelled "main".
shell::PermissionTable build_permission_table(const shell::PermissionCatalogue& catalogue);

}  // namespace fwh::config
