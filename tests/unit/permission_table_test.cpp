// The permission table the program's grants resolve to.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "config/permission_catalogue.h"
#include "config/permission_table.h"

namespace {

using fwh::shell::PermissionTable;

// Each call builds a fresh catalogue and derives a new table from it, so no test shares state with
// another.
PermissionTable program_table() {
    return fwh::config::build_permission_table(fwh::config::build_permission_catalogue());
}

// Keys have the form plugin:<service>|<command>, with the service given without a "core:" prefix.
// For "plugin:window|close" and service "window", the result is "close", and commands come in the
// table's iteration order.
std::vector<std::string> commands_of(const PermissionTable& table, std::string_view service) {
    const std::string prefix = "plugin:" + std::string(service) + "|";
    std::vector<std::string> commands;
    for (const auto& [key, entries] : table.allowed)
        if (key.starts_with(prefix)) commands.push_back(key.substr(prefix.size()));
    return commands;
}

// There are 96 keys holding 97 entries, because only plugin:window|internal_toggle_maximize holds
// two. The shortest key, such as plugin:app|name, is 15 bytes.
TEST(PermissionTable, Has96KeysAnd97Entries) {
    const PermissionTable table = program_table();
    std::size_t entries = 0;
    for (const auto& [key, list] : table.allowed) {
        entries += list.size();
        EXPECT_EQ(list.size(), key == "plugin:window|internal_toggle_maximize" ? 2u : 1u) << key;
        EXPECT_GE(key.size(), 15u) << key;
        EXPECT_LE(key.size(), 41u) << key;
    }
    EXPECT_EQ(table.allowed.size(), 96u);
    EXPECT_EQ(entries, 97u);
    // Grants only allow here: nothing is denied, no scopes are attached, and checks_own_commands
    // stays false.
    EXPECT_TRUE(table.denied.empty());
    EXPECT_TRUE(table.command_scopes.empty());
    EXPECT_TRUE(table.global_scopes.empty());
    EXPECT_FALSE(table.checks_own_commands);
}

// Every entry is tied to local pages and to exactly one window pattern, "main", with no view
// patterns and no scope reference.
TEST(PermissionTable, EveryEntryIsForLocalPagesInTheMainWindow) {
    for (const auto& [key, list] : program_table().allowed)
        for (const auto& entry : list) {
            EXPECT_TRUE(std::holds_alternative<fwh::shell::LocalOrigin>(entry.origin)) << key;
            ASSERT_EQ(entry.window_patterns.size(), 1u) << key;
            EXPECT_EQ(entry.window_patterns[0].glob, "main") << key;
            EXPECT_TRUE(entry.view_patterns.empty()) << key;
            EXPECT_FALSE(entry.scope_ref) << key;
        }
}

// Within each service, commands follow byte order, so emit comes before emit_to and resolve before
// resolve_directory. Window lists its 28 default commands plus the four separately granted
// operations, 32 in all.
TEST(PermissionTable, KeysPerServiceInByteOrder) {
    const PermissionTable table = program_table();
    using Commands = std::vector<std::string>;
    EXPECT_EQ(commands_of(table, "app"),
              (Commands{"bundle_type", "identifier", "name", "register_listener", "remove_listener", "shell_version",
                        "supports_multiple_windows", "version"}));
    EXPECT_EQ(commands_of(table, "event"), (Commands{"emit", "emit_to", "listen", "unlisten"}));
    EXPECT_EQ(commands_of(table, "image"), (Commands{"from_bytes", "from_path", "new", "rgba", "size"}));
    EXPECT_EQ(commands_of(table, "path"), (Commands{"basename", "dirname", "extname", "is_absolute", "join",
                                                    "normalize", "resolve", "resolve_directory"}));
    EXPECT_EQ(commands_of(table, "resources"), (Commands{"close"}));
    EXPECT_EQ(commands_of(table, "webview"),
              (Commands{"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}));
    EXPECT_EQ(commands_of(table, "menu").size(), 22u);
    EXPECT_EQ(commands_of(table, "tray").size(), 12u);
    EXPECT_EQ(commands_of(table, "window"), (Commands{"activity_name",
                                                      "available_monitors",
                                                      "close",
                                                      "current_monitor",
                                                      "cursor_position",
                                                      "get_all_windows",
                                                      "inner_position",
                                                      "inner_size",
                                                      "internal_toggle_maximize",
                                                      "is_always_on_top",
                                                      "is_closable",
                                                      "is_decorated",
                                                      "is_enabled",
                                                      "is_focused",
                                                      "is_fullscreen",
                                                      "is_maximizable",
                                                      "is_maximized",
                                                      "is_minimizable",
                                                      "is_minimized",
                                                      "is_resizable",
                                                      "is_visible",
                                                      "minimize",
                                                      "monitor_from_point",
                                                      "outer_position",
                                                      "outer_size",
                                                      "primary_monitor",
                                                      "scale_factor",
                                                      "scene_identifier",
                                                      "start_dragging",
                                                      "theme",
                                                      "title",
                                                      "toggle_maximize"}));
    // The services' own order: app, event, image, menu, path, resources, tray, webview, window.
    std::vector<std::string> services;
    for (const auto& [key, list] : table.allowed) {
        // "plugin:" is 7 bytes. For "plugin:window|close", find('|') is 13, so substr(7, 6) yields
        // "window".
        std::string service = key.substr(7, key.find('|') - 7);
        // A service is appended only when it differs from the previous one. If a service's keys
        // were split into two runs, it would appear twice and fail the comparison.
        if (services.empty() || services.back() != service) services.push_back(service);
    }
    EXPECT_EQ(services, (Commands{"app", "event", "image", "menu", "path", "resources", "tray", "webview", "window"}));
}

// core:default resolves to 92 commands. Each of the four window grants resolves to a single
// core:window command, and together they make up the table's 96 keys.
TEST(PermissionTable, ResolvesThe92DefaultCommandsAndTheFourWindowOperations) {
    const auto catalogue = fwh::config::build_permission_catalogue();
    EXPECT_EQ(fwh::config::resolve_permission(catalogue, "core:default").size(), 92u);
    for (std::string_view grant : {"core:window:allow-close", "core:window:allow-minimize",
                                   "core:window:allow-start-dragging", "core:window:allow-toggle-maximize"}) {
        auto resolved = fwh::config::resolve_permission(catalogue, grant);
        ASSERT_EQ(resolved.size(), 1u) << grant;
        EXPECT_EQ(resolved[0].service, "core:window");
    }
}

// autostart and updater exist in the catalogue but contribute no key. Window-changing commands,
// webview creation and app exit are absent as well.
TEST(PermissionTable, NamesNeitherThePluginsNorWindowChanges) {
    const PermissionTable table = program_table();
    for (const auto& [key, list] : table.allowed) {
        EXPECT_FALSE(key.starts_with("plugin:autostart|")) << key;
        EXPECT_FALSE(key.starts_with("plugin:updater|")) << key;
    }
    for (std::string_view key : {"plugin:window|set_title", "plugin:window|hide", "plugin:window|maximize",
                                 "plugin:window|set_size", "plugin:webview|create_webview", "plugin:app|exit"})
        EXPECT_FALSE(table.allowed.contains(std::string(key))) << key;
}

// command_key drops the "core:" prefix and keeps any other service name whole.
TEST(PermissionTable, CommandKeysNameTheServiceWithoutItsCorePrefix) {
    EXPECT_EQ(fwh::config::command_key("core:window", "close"), "plugin:window|close");
    EXPECT_EQ(fwh::config::command_key("autostart", "enable"), "plugin:autostart|enable");
}

}  // namespace
