/*
 * Turns the program's fixed grant list into the permission table the shell checks.
 * build_permission_table walks GRANTS, and resolve_permission splits each identifier at its last
 * colon into service key and local part for resolve_into. resolve_into expands a default set into
 * its members, recursively, and an item into its allowed commands. It ends the program through
 * expect on any name the catalogue lacks. Each resolved command is turned into a key by
 * command_key, and one fresh main-window, local-origin entry is appended under that key for every
 * time the command was reached.
 */
#include "config/permission_table.h"

#include "base/fatal.h"

namespace fwh::config {

namespace {

// What the program grants its local pages in the main window: the core
// services' default sets and the four window operations the title bar
// needs. Toggle-maximize from the drag area is also named on its own.
constexpr std::string_view GRANTS[] = {
    "core:default",
    "core:window:allow-close",
    "core:window:allow-minimize",
    "core:window:allow-start-dragging",
    "core:window:allow-toggle-maximize",
    "core:window:allow-internal-toggle-maximize",
};

constexpr std::string_view MAIN_WINDOW = "main";
// Stripped from a service key, so "core:window" keys as "window" while a service without it keeps
// its whole name.
constexpr std::string_view CORE_PREFIX = "core:";

// Appends to out rather than returning, so a default set's members all land in one list through
// the recursion.
void resolve_into(const shell::PermissionCatalogue& catalogue, std::string_view service_key,
                  std::string_view identifier, std::vector<ResolvedCommand>& out) {
    // A qualified identifier selects its service; the local part follows the last ":".
    if (std::size_t colon = identifier.rfind(':'); colon != std::string_view::npos) {
        // A member such as "core:app:default" switches to service "core:app" with local part
        // "default"; an unqualified member stays in the current service.
        resolve_into(catalogue, identifier.substr(0, colon), identifier.substr(colon + 1), out);
        return;
    }
    auto service = catalogue.find(std::string(service_key));
    expect(service != catalogue.end(), "permission grant names an unknown service");
    const shell::ServicePermissions& entry = service->second;
    // The default set is matched before the items, so an item with the set's identifier would
    // never be reached.
    if (identifier == entry.default_set.identifier) {
        for (const std::string& member : entry.default_set.members) resolve_into(catalogue, service_key, member, out);
        return;
    }
    auto item = entry.permissions.find(std::string(identifier));
    expect(item != entry.permissions.end(), "permission grant names an unknown permission");
    // Nothing is deduplicated: a command reached through both a set and its own item is appended
    // twice.
    for (const std::string& command : item->second.commands_allowed) out.push_back({std::string(service_key), command});
}

shell::PermissionEntry main_window_entry() {
    shell::PermissionEntry entry;
    entry.origin = shell::LocalOrigin{};
    entry.window_patterns.push_back(shell::LabelPattern{std::string(MAIN_WINDOW)});
    return entry;
}

}  // namespace

std::vector<ResolvedCommand> resolve_permission(const shell::PermissionCatalogue& catalogue,
                                                std::string_view qualified_identifier) {
    // The last colon decides the split: "core:default" is service "core" and identifier "default".
    std::size_t colon = qualified_identifier.rfind(':');
    expect(colon != std::string_view::npos, "permission grant is not qualified with its service");
    std::vector<ResolvedCommand> commands;
    resolve_into(catalogue, qualified_identifier.substr(0, colon), qualified_identifier.substr(colon + 1), commands);
    return commands;
}

// Example: service "core:window" and command "close" give "plugin:window|close".
std::string command_key(std::string_view service, std::string_view command) {
    if (service.starts_with(CORE_PREFIX)) service.remove_prefix(CORE_PREFIX.size());
    return "plugin:" + std::string(service) + "|" + std::string(command);
}

shell::PermissionTable build_permission_table(const shell::PermissionCatalogue& catalogue) {
    shell::PermissionTable table;
    // A command reached twice gets two identical main-window entries under its key.
    for (std::string_view grant : GRANTS)
        for (const ResolvedCommand& resolved : resolve_permission(catalogue, grant))
            table.allowed[command_key(resolved.service, resolved.command)].push_back(main_window_entry());
    table.checks_own_commands = false;
    return table;
}

}  // namespace fwh::config
