// The permission catalogue: its services, items by the allow-/deny- rule and
// the default sets in their stored orders.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "config/permission_catalogue.h"
#include "config/permission_table.h"

namespace {

using fwh::shell::PermissionCatalogue;

// Collects the service keys in the order the catalogue iterates them, so one vector comparison
// checks both the set of services and their order.
std::vector<std::string> keys_of(const PermissionCatalogue& catalogue) {
    std::vector<std::string> keys;
    for (const auto& [key, entry] : catalogue) keys.push_back(key);
    return keys;
}

// Checks the twelve services, then each service's item count and default-set size, then the
// totals. The item counts sum to 344 and the members to 108. The 172 commands are half of 344,
// because every item carries one command and only the allow items fill commands_allowed. core has
// no items of its own but nine default-set members.
TEST(PermissionCatalogue, HasTwelveServicesWithTheirSizes) {
    const PermissionCatalogue catalogue = fwh::config::build_permission_catalogue();
    EXPECT_EQ(keys_of(catalogue), (std::vector<std::string>{"autostart", "core", "core:app", "core:event", "core:image",
                                                            "core:menu", "core:path", "core:resources", "core:tray",
                                                            "core:webview", "core:window", "updater"}));
    // service -> items, default-set members
    const std::map<std::string, std::pair<std::size_t, std::size_t>> sizes = {
        {"autostart", {6, 3}},   {"core", {0, 9}},          {"core:app", {32, 8}},      {"core:event", {8, 4}},
        {"core:image", {10, 5}}, {"core:menu", {44, 22}},   {"core:path", {16, 8}},     {"core:resources", {2, 1}},
        {"core:tray", {24, 12}}, {"core:webview", {36, 4}}, {"core:window", {158, 28}}, {"updater", {8, 4}},
    };
    std::size_t items = 0, members = 0, commands = 0;
    for (const auto& [key, entry] : catalogue) {
        EXPECT_EQ(entry.permissions.size(), sizes.at(key).first) << key;
        EXPECT_EQ(entry.default_set.members.size(), sizes.at(key).second) << key;
        // Every default set, core's included, uses the identifier "default" with an empty
        // description.
        EXPECT_EQ(entry.default_set.identifier, "default") << key;
        EXPECT_EQ(entry.default_set.description, "") << key;
        items += entry.permissions.size();
        members += entry.default_set.members.size();
        // Only allowed commands are counted, so each command pair adds one.
        for (const auto& [id, item] : entry.permissions) commands += item.commands_allowed.size();
    }
    EXPECT_EQ(items, 344u);
    EXPECT_EQ(members, 108u);
    EXPECT_EQ(commands, 172u);
}

// Within each service, an id must be "allow-" or "deny-" followed by its command with underscores
// turned into hyphens. The allowed commands, read in item order, must equal the denied ones read
// in item order, with no command repeated.
TEST(PermissionCatalogue, EveryCommandHasExactlyAnAllowAndADenyItem) {
    const PermissionCatalogue catalogue = fwh::config::build_permission_catalogue();
    for (const auto& [key, entry] : catalogue) {
        std::vector<std::string> allowed, denied;
        for (const auto& [id, item] : entry.permissions) {
            EXPECT_EQ(id, item.identifier);
            // One command per item, on exactly one side.
            ASSERT_EQ(item.commands_allowed.size() + item.commands_denied.size(), 1u) << key << ' ' << id;
            if (!item.commands_allowed.empty()) {
                EXPECT_EQ(id, "allow-" + fwh::config::hyphenated(item.commands_allowed[0]));
                allowed.push_back(item.commands_allowed[0]);
            } else {
                EXPECT_EQ(id, "deny-" + fwh::config::hyphenated(item.commands_denied[0]));
                denied.push_back(item.commands_denied[0]);
            }
        }
        // The lists are compared in order, not as sets. This holds because the allow block and the
        // deny block each sort their suffixes the same way; for example allow-exit and deny-exit
        // fall at the same index.
        EXPECT_EQ(allowed, denied) << key;
        // A set no smaller than the list means no command has two allow items.
        EXPECT_EQ(std::set<std::string>(allowed.begin(), allowed.end()).size(), allowed.size()) << key;
    }
}

// The 158 window items sort by the bytes of their ids, so the 79 allow items fill indexes 0 to 78
// and the 79 deny items follow from index 79.
TEST(PermissionCatalogue, ItemsRunInByteOrderAllowBeforeDeny) {
    const PermissionCatalogue catalogue = fwh::config::build_permission_catalogue();
    const auto& window = catalogue.at("core:window");
    std::vector<std::string> ids;
    for (const auto& [id, item] : window.permissions) ids.push_back(id);
    EXPECT_EQ(ids.front(), "allow-activity-name");
    EXPECT_EQ(ids[78], "allow-unminimize");
    EXPECT_EQ(ids[79], "deny-activity-name");
    EXPECT_EQ(ids.back(), "deny-unminimize");
    // A prefix sorts before what it begins.
    auto at = [&](const std::string& id) { return std::find(ids.begin(), ids.end(), id) - ids.begin(); };
    // Under byte order, "allow-set-size" precedes "allow-set-size-constraints" because it is a
    // prefix of it.
    EXPECT_LT(at("allow-set-size"), at("allow-set-size-constraints"));
    EXPECT_LT(at("allow-set-fullscreen"), at("allow-set-fullscreen-on-monitor"));
}

// Commands keep their underscores while ids hyphenate every one of them. A one-word command such
// as exit is the same on both sides.
TEST(PermissionCatalogue, HyphenatesEveryUnderscoreAndKeepsPlainNames) {
    const PermissionCatalogue catalogue = fwh::config::build_permission_catalogue();
    EXPECT_EQ(catalogue.at("core:app").permissions.at("allow-exit").commands_allowed, std::vector<std::string>{"exit"});
    EXPECT_EQ(catalogue.at("core:app").permissions.at("deny-exit").commands_denied, std::vector<std::string>{"exit"});
    EXPECT_EQ(catalogue.at("core:tray").permissions.at("allow-set-icon-with-as-template").commands_allowed,
              std::vector<std::string>{"set_icon_with_as_template"});
    EXPECT_EQ(catalogue.at("core:menu").permissions.at("deny-set-as-windows-menu-for-nsapp").commands_denied,
              std::vector<std::string>{"set_as_windows_menu_for_nsapp"});
}

// Default sets are not sorted. For example, core lists path before event, and autostart puts
// enable before disable.
TEST(PermissionCatalogue, DefaultSetsKeepTheirStoredOrder) {
    const PermissionCatalogue catalogue = fwh::config::build_permission_catalogue();
    using Members = std::vector<std::string>;
    EXPECT_EQ(catalogue.at("core").default_set.members,
              (Members{"core:path:default", "core:event:default", "core:window:default", "core:webview:default",
                       "core:app:default", "core:image:default", "core:resources:default", "core:menu:default",
                       "core:tray:default"}));
    EXPECT_EQ(catalogue.at("autostart").default_set.members,
              (Members{"allow-enable", "allow-disable", "allow-is-enabled"}));
    EXPECT_EQ(catalogue.at("core:path").default_set.members,
              (Members{"allow-resolve-directory", "allow-resolve", "allow-normalize", "allow-join", "allow-dirname",
                       "allow-extname", "allow-basename", "allow-is-absolute"}));
    EXPECT_EQ(catalogue.at("core:app").default_set.members.front(), "allow-version");
    EXPECT_EQ(catalogue.at("core:webview").default_set.members,
              (Members{"allow-get-all-webviews", "allow-webview-position", "allow-webview-size",
                       "allow-internal-toggle-devtools"}));
    EXPECT_EQ(catalogue.at("updater").default_set.members,
              (Members{"allow-check", "allow-download", "allow-install", "allow-download-and-install"}));
    // The window default set runs from allow-get-all-windows to allow-internal-toggle-maximize and
    // leaves out allow-toggle-maximize.
    const Members& window = catalogue.at("core:window").default_set.members;
    EXPECT_EQ(window.front(), "allow-get-all-windows");
    EXPECT_EQ(window.back(), "allow-internal-toggle-maximize");
    EXPECT_EQ(std::count(window.begin(), window.end(), "allow-toggle-maximize"), 0);
}

// core is skipped because its members are qualified references to other services' default sets,
// such as core:path:default, and not local items.
TEST(PermissionCatalogue, DefaultSetMembersAreAllowItemsOfTheirOwnService) {
    const PermissionCatalogue catalogue = fwh::config::build_permission_catalogue();
    for (const auto& [key, entry] : catalogue) {
        if (key == "core") continue;
        for (const std::string& member : entry.default_set.members) {
            EXPECT_TRUE(member.starts_with("allow-")) << key << ' ' << member;
            EXPECT_TRUE(entry.permissions.contains(member)) << key << ' ' << member;
        }
    }
}

// The same local id in several services is a separate item in each. The holders come out in
// catalogue order, which the expected lists follow.
TEST(PermissionCatalogue, SharedLocalIdentifiersAreSeparateItems) {
    const PermissionCatalogue catalogue = fwh::config::build_permission_catalogue();
    const std::map<std::string, std::vector<std::string>> shared = {
        {"allow-is-enabled", {"autostart", "core:menu", "core:window"}},
        {"allow-new", {"core:image", "core:menu", "core:tray"}},
        {"allow-set-icon", {"core:menu", "core:tray", "core:window"}},
        {"allow-close", {"core:resources", "core:window"}},
        {"allow-set-enabled", {"core:menu", "core:window"}},
        {"allow-set-title", {"core:tray", "core:window"}},
    };
    for (const auto& [id, services] : shared) {
        std::vector<std::string> holders;
        for (const auto& [key, entry] : catalogue)
            if (entry.permissions.contains(id)) holders.push_back(key);
        EXPECT_EQ(holders, services) << id;
    }
    // Resolving the resources' default set reaches the resources' close only.
    auto resolved = fwh::config::resolve_permission(catalogue, "core:resources:default");
    ASSERT_EQ(resolved.size(), 1u);
    EXPECT_EQ(resolved[0].service, "core:resources");
    EXPECT_EQ(resolved[0].command, "close");
}

// Resolving core:default must give, per service, exactly that service's default-set size from the
// first test. These sum to 92, and autostart and updater get no entry at all.
TEST(PermissionCatalogue, CoreDefaultSetReachesNineServicesAndNotThePlugins) {
    const PermissionCatalogue catalogue = fwh::config::build_permission_catalogue();
    std::map<std::string, int> per_service;
    for (const auto& resolved : fwh::config::resolve_permission(catalogue, "core:default"))
        ++per_service[resolved.service];
    EXPECT_EQ(per_service, (std::map<std::string, int>{{"core:app", 8},
                                                       {"core:event", 4},
                                                       {"core:image", 5},
                                                       {"core:menu", 22},
                                                       {"core:path", 8},
                                                       {"core:resources", 1},
                                                       {"core:tray", 12},
                                                       {"core:webview", 4},
                                                       {"core:window", 28}}));
}

}  // namespace
