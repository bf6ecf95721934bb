#pragma once
// Which built-in commands a page may call, from which kind of page, in which
// window; and the shell's decision for one call.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace fwh::shell {

// A glob over window or view labels ("*" and "?"), matched case-sensitively.
struct LabelPattern {
    std::string glob;
    bool matches(std::string_view label) const;
};

struct LocalOrigin {};
struct RemoteOrigin {
    std::string url_pattern;
};
using PermissionOrigin = std::variant<LocalOrigin, RemoteOrigin>;

struct PermissionEntry {
    PermissionOrigin origin;
    std::vector<LabelPattern> window_patterns;
    std::vector<LabelPattern> view_patterns;
    std::optional<std::uint64_t> scope_ref;
};

struct CommandScope {};

struct PermissionTable {
    std::map<std::string, std::vector<PermissionEntry>> allowed;
    std::map<std::string, std::vector<PermissionEntry>> denied;
    std::map<std::uint64_t, CommandScope> command_scopes;
    std::map<std::string, CommandScope> global_scopes;
    bool checks_own_commands = false;
};

struct PermissionItem {
    std::string identifier;
    std::vector<std::string> commands_allowed;
    std::vector<std::string> commands_denied;
};

struct PermissionGroup {
    std::string identifier;
    std::string description;
    std::vector<std::string> members;
};

struct ServicePermissions {
    PermissionGroup default_set;
    std::map<std::string, PermissionItem> permissions;
};

using PermissionCatalogue = std::map<std::string, ServicePermissions>;

// ---- the access decision -------------------------------------------------------

struct LocalCaller {};
struct RemoteCaller {
    std::string url;
};
using Caller = std::variant<LocalCaller, RemoteCaller>;

struct CallSite {
    Caller caller;
    std::string view_label;
    std::string window_label;
};

// A program command for handle_command.
struct ToProgram {};
// A built-in command, admitted with these entries.
struct Admitted {
    std::vector<const PermissionEntry*> entries;
};
struct Refused {
    std::string message;
};
using AccessDecision = std::variant<ToProgram, Admitted, Refused>;

AccessDecision decide_access(const PermissionTable& table, std::string_view command, const CallSite& site);

}  // namespace fwh::shell
