// The shell's access decision for one command call from a page.
#include "window_shell/permissions.h"

#include <string>

namespace fwh::shell {

namespace {

constexpr std::string_view BUILT_IN_PREFIX = "plugin:";

// The length of the UTF-8 sequence that starts at text[i] (1 for a stray byte).
std::size_t character_length(std::string_view text, std::size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    std::size_t end = i + 1;
    while (end < text.size() && end < i + length && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    return end - i;
}

// "*" matches any run of characters, "?" exactly one; everything else matches
// itself, case-sensitively. Backtracks only to the last "*", so the cost is
// at most the product of the two lengths.
bool glob_matches(std::string_view glob, std::string_view text) {
    std::size_t g = 0, t = 0;
    std::size_t star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        if (g < glob.size() && glob[g] == '*') {
            star = g++;
            resume = t;
        } else if (g < glob.size() && glob[g] == '?') {
            ++g;
            t += character_length(text, t);
        } else if (g < glob.size() && glob[g] == text[t]) {
            ++g;
            ++t;
        } else if (star != std::string_view::npos) {
            g = star + 1;
            resume += character_length(text, resume);
            t = resume;
        } else {
            return false;
        }
    }
    while (g < glob.size() && glob[g] == '*') ++g;
    return g == glob.size();
}

bool origin_matches(const PermissionOrigin& origin, const Caller& caller) {
    if (std::holds_alternative<LocalOrigin>(origin)) return std::holds_alternative<LocalCaller>(caller);
    const auto* remote = std::get_if<RemoteCaller>(&caller);
    return remote && glob_matches(std::get<RemoteOrigin>(origin).url_pattern, remote->url);
}

bool any_matches(const std::vector<LabelPattern>& patterns, std::string_view label) {
    for (const LabelPattern& pattern : patterns)
        if (pattern.matches(label)) return true;
    return false;
}

// Names the command as the page sent it.
Refused refuse(std::string_view command, bool program_command_from_remote_page) {
    if (program_command_from_remote_page)
        return Refused{"command " + std::string(command) + " is not allowed from this page"};
    return Refused{"command " + std::string(command) + " is not allowed by the permission table"};
}

}  // namespace

bool LabelPattern::matches(std::string_view label) const { return glob_matches(glob, label); }

AccessDecision decide_access(const PermissionTable& table, std::string_view command, const CallSite& site) {
    const bool local = std::holds_alternative<LocalCaller>(site.caller);
    const bool built_in = command.starts_with(BUILT_IN_PREFIX);

    // The program's own commands from its own pages need no table unless
    // the program declares permissions for them.
    if (!built_in && local && !table.checks_own_commands) return ToProgram{};
    const bool from_remote_page = !built_in && !local;

    if (auto denied = table.denied.find(std::string(command)); denied != table.denied.end())
        for (const PermissionEntry& entry : denied->second)
            if (origin_matches(entry.origin, site.caller)) return refuse(command, from_remote_page);

    auto allowed = table.allowed.find(std::string(command));
    if (allowed == table.allowed.end()) return refuse(command, from_remote_page);
    Admitted admitted;
    for (const PermissionEntry& entry : allowed->second) {
        if (!origin_matches(entry.origin, site.caller)) continue;
        if (any_matches(entry.view_patterns, site.view_label) || any_matches(entry.window_patterns, site.window_label))
            admitted.entries.push_back(&entry);
    }
    if (admitted.entries.empty()) return refuse(command, from_remote_page);
    if (!built_in) return ToProgram{};
    return admitted;
}

}  // namespace fwh::shell
