// The shell's access decision for command calls from pages.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "config/permission_catalogue.h"
#include "config/permission_table.h"
#include "window_shell/permissions.h"

namespace {

using namespace fwh::shell;

// A function-local static, so the catalogue and table are built once, on first use, and shared by
// every test.
const PermissionTable& program_table() {
    static const PermissionTable table = fwh::config::build_permission_table(fwh::config::build_permission_catalogue());
    return table;
}

// Names the program's own commands. Unlike the keys of table.allowed, a call to one of these from
// an admitted caller is expected to come back as ToProgram.
const std::vector<std::string> PROGRAM_COMMANDS = {"page_title",    "saved_theme",    "show_window",
                                                   "open_download", "pending_update", "install_update"};

CallSite local_in(std::string view, std::string window) { return {LocalCaller{}, std::move(view), std::move(window)}; }
// Every remote caller here carries the same https origin, so only the view and window labels vary
// between cases.
CallSite remote_in(std::string view, std::string window) {
    return {RemoteCaller{"https://app.fernwhistle.example/dashboard"}, std::move(view), std::move(window)};
}

bool admitted(const AccessDecision& decision) { return std::holds_alternative<Admitted>(decision); }
bool to_program(const AccessDecision& decision) { return std::holds_alternative<ToProgram>(decision); }
// An empty result means no refusal, so EXPECT_NE(refusal(...), "") asserts both a refusal and a
// non-empty message.
std::string refusal(const AccessDecision& decision) {
    const auto* refused = std::get_if<Refused>(&decision);
    return refused ? refused->message : std::string();
}

struct CallerCase {
    std::string name;
    CallSite site;
    // Whether every key of the table is admitted, with all of its entries, for this caller.
    bool built_ins_admitted;
    bool program_commands_admitted;
};

// Makes gtest print the case's name in failure output instead of its raw bytes.
void PrintTo(const CallerCase& c, std::ostream* out) { *out << c.name; }

class CallersOfTheProgram : public testing::TestWithParam<CallerCase> {};

TEST_P(CallersOfTheProgram, GetTheirBuiltInAndProgramCommands) {
    const CallerCase& c = GetParam();
    const PermissionTable& table = program_table();
    for (const auto& [key, entries] : table.allowed) {
        AccessDecision decision = decide_access(table, key, c.site);
        if (c.built_ins_admitted) {
            ASSERT_TRUE(admitted(decision)) << key;
            // Admission must carry every entry listed for the key, so each entry's origin and
            // patterns have to match these program callers.
            EXPECT_EQ(std::get<Admitted>(decision).entries.size(), entries.size()) << key;
        } else {
            EXPECT_NE(refusal(decision), "") << key;
        }
    }
    for (const std::string& command : PROGRAM_COMMANDS) {
        AccessDecision decision = decide_access(table, command, c.site);
        if (c.program_commands_admitted) {
            EXPECT_TRUE(to_program(decision)) << command;
        } else {
            EXPECT_NE(refusal(decision), "") << command;
        }
    }
}

// The last case separates the two kinds: a local caller in a page window is refused every built-in
// key yet still reaches the program's commands. The lambda names each generated test after its
// case.
INSTANTIATE_TEST_SUITE_P(CallerTable, CallersOfTheProgram,
                         testing::Values(CallerCase{"TitleBar", local_in("titlebar", "main"), true, true},
                                         CallerCase{"FirstScreen", local_in("content", "main"), true, true},
                                         CallerCase{"ServicePage", remote_in("content", "main"), false, false},
                                         CallerCase{"PageWindow", remote_in("page-0", "page-0"), false, false},
                                         CallerCase{"PageWindowLater", remote_in("page-12", "page-12"), false, false},
                                         CallerCase{"LocalPageInPageWindow", local_in("page-3", "page-3"), false,
                                                    true}),
                         [](const testing::TestParamInfo<CallerCase>& info) { return info.param.name; });

// Window labels match byte for byte: a change of case, an extra digit, truncation, a trailing
// space and an empty label are all refused.
TEST(AccessDecision, OnlyTheWindowLabelledExactlyMainIsAdmitted) {
    for (std::string window : {"Main", "MAIN", "main2", "mai", "main ", "page-0", ""})
        EXPECT_NE(refusal(decide_access(program_table(), "plugin:window|close", local_in("titlebar", window))), "")
            << '"' << window << '"';
    // The view's own label decides nothing.
    EXPECT_TRUE(admitted(decide_access(program_table(), "plugin:window|close", local_in("anything", "main"))));
}

TEST(AccessDecision, KeysMatchExactly) {
    EXPECT_TRUE(admitted(decide_access(program_table(), "plugin:window|close", local_in("titlebar", "main"))));
    // Each variant still starts with the exact prefix "plugin:", so it is looked up as a built-in
    // key and, being absent from the table, refused.
    for (std::string command : {"plugin:window|Close", "plugin:WINDOW|close", "plugin:window|close ",
                                "plugin:window|clos", "plugin:core:window|close", "plugin:window|close|x"})
        EXPECT_NE(refusal(decide_access(program_table(), command, local_in("titlebar", "main"))), "")
            << '"' << command << '"';
    // Without the exact prefix a name is no built-in command at all: it goes
    // to the program's handler, which does not know it.
    for (std::string command : {"Plugin:window|close", " plugin:window|close", "window|close"})
        EXPECT_TRUE(to_program(decide_access(program_table(), command, local_in("titlebar", "main"))))
            << '"' << command << '"';
}

TEST(AccessDecision, CommandsOutsideTheTableAreRefusedNamingTheCommand) {
    for (std::string command : {"plugin:window|set_title", "plugin:window|hide", "plugin:autostart|enable",
                                "plugin:updater|check", "plugin:updater|download_and_install"}) {
        std::string message = refusal(decide_access(program_table(), command, local_in("titlebar", "main")));
        EXPECT_NE(message.find(command), std::string::npos) << message;
        EXPECT_NE(message.find("permission table"), std::string::npos) << message;
    }
}

TEST(AccessDecision, ProgramCommandsFromRemotePagesAreRefusedForThatPage) {
    // Refusals differ by kind. A program command's message says it is not allowed from this page;
    // for a built-in key only the command name is checked.
    std::string message = refusal(decide_access(program_table(), "page_title", remote_in("content", "main")));
    EXPECT_NE(message.find("page_title"), std::string::npos) << message;
    EXPECT_NE(message.find("not allowed from this page"), std::string::npos) << message;
    message = refusal(decide_access(program_table(), "plugin:window|minimize", remote_in("content", "main")));
    EXPECT_NE(message.find("plugin:window|minimize"), std::string::npos) << message;
}

TEST(AccessDecision, TrayKeysPassTheTable) {
    for (std::string command : {"plugin:tray|new", "plugin:tray|set_icon", "plugin:tray|set_visible"})
        EXPECT_TRUE(admitted(decide_access(program_table(), command, local_in("titlebar", "main")))) << command;
}

TEST(AccessDecision, InternalToggleMaximizeYieldsBothEntries) {
    AccessDecision decision =
        decide_access(program_table(), "plugin:window|internal_toggle_maximize", local_in("titlebar", "main"));
    ASSERT_TRUE(admitted(decision));
    // One key yields two distinct entries, so admission returns every matching entry rather than
    // only the first.
    const auto& entries = std::get<Admitted>(decision).entries;
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_NE(entries[0], entries[1]);
}

// The decision on tables other than the program's: remote origins, denials,
// view patterns and programs that check their own commands.
PermissionEntry entry(PermissionOrigin origin, std::vector<std::string> windows, std::vector<std::string> views = {}) {
    // An empty windows or views list adds no pattern of that kind.
    PermissionEntry e;
    e.origin = std::move(origin);
    for (auto& w : windows) e.window_patterns.push_back(LabelPattern{w});
    for (auto& v : views) e.view_patterns.push_back(LabelPattern{v});
    return e;
}

TEST(AccessDecision, DenialsWinOverGrantsForTheirOrigin) {
    PermissionTable table;
    table.allowed["plugin:window|close"] = {entry(LocalOrigin{}, {"*"}), entry(RemoteOrigin{"https://*"}, {"*"})};
    // The denial carries no window pattern, yet it still refuses the matching origin. Local
    // callers and other https origins keep the grant.
    table.denied["plugin:window|close"] = {entry(RemoteOrigin{"https://evil.example/*"}, {})};
    EXPECT_TRUE(admitted(decide_access(table, "plugin:window|close", local_in("v", "w"))));
    EXPECT_TRUE(
        admitted(decide_access(table, "plugin:window|close", {RemoteCaller{"https://good.example/a"}, "v", "w"})));
    EXPECT_NE(refusal(decide_access(table, "plugin:window|close", {RemoteCaller{"https://evil.example/a"}, "v", "w"})),
              "");
}

TEST(AccessDecision, SelectsEntriesByOriginAndByViewOrWindowPattern) {
    PermissionTable table;
    table.allowed["plugin:event|listen"] = {
        entry(LocalOrigin{}, {"page-*"}),
        entry(LocalOrigin{}, {}, {"titlebar"}),
        entry(RemoteOrigin{"https://app.fernwhistle.example/*"}, {"main"}),
    };
    // Counts the admitted entries and treats a refusal as zero.
    auto count = [&](const CallSite& site) {
        AccessDecision decision = decide_access(table, "plugin:event|listen", site);
        return admitted(decision) ? std::get<Admitted>(decision).entries.size() : 0u;
    };
    EXPECT_EQ(count(local_in("page-7", "page-7")), 1u);
    EXPECT_EQ(count(local_in("titlebar", "main")), 1u);
    // Both local entries apply here, one through its window pattern page-* and one through its
    // view pattern titlebar. So an entry needs only one of its kinds of pattern to match.
    EXPECT_EQ(count(local_in("titlebar", "page-1")), 2u);
    // No local entry names window main or view content, so the call is refused.
    EXPECT_EQ(count(local_in("content", "main")), 0u);
    EXPECT_EQ(count(remote_in("content", "main")), 1u);
    // The origin glob does not cover this origin, so the only remote entry is skipped.
    EXPECT_EQ(count({RemoteCaller{"https://other.example/"}, "content", "main"}), 0u);
}

TEST(AccessDecision, ProgramsThatCheckTheirOwnCommandsNeedAnEntry) {
    PermissionTable table;
    // With this flag set, program commands also need an allowed entry that matches the caller;
    // being a local caller is not enough.
    table.checks_own_commands = true;
    table.allowed["page_title"] = {entry(LocalOrigin{}, {"main"})};
    EXPECT_TRUE(to_program(decide_access(table, "page_title", local_in("titlebar", "main"))));
    // The only entry for page_title covers window main, so page-0 is refused; saved_theme has no
    // entry at all.
    EXPECT_NE(refusal(decide_access(table, "page_title", local_in("page-0", "page-0"))), "");
    EXPECT_NE(refusal(decide_access(table, "saved_theme", local_in("titlebar", "main"))), "");
}

TEST(LabelPattern, GlobsAreCaseSensitiveWithStarAndQuestionMark) {
    struct Case {
        std::string glob, label;
        bool matches;
    };
    const Case cases[] = {
        {"main", "main", true},
        {"main", "Main", false},
        {"main", "main2", false},
        {"main", "mai", false},
        {"main", "", false},
        {"*", "", true},
        {"*", "anything", true},
        {"page-*", "page-0", true},
        {"page-*", "page-", true},
        {"page-*", "Page-0", false},
        {"page-?", "page-1", true},
        {"page-?", "page-12", false},
        {"page-?", "page-", false},
        {"m?in", "main", true},
        {"*-*-*", "a-b-c", true},
        {"*-*-*", "a-b", false},
        {"a*b*c", "axxbyyc", true},
        {"a*b*c", "axxbyy", false},
        {"*a", "banana", true},
        {"*ab", "aab", true},
        {"?", "\xC3\xA9", true},
        {"??", "\xC3\xA9", false},
        {"", "", true},
        {"", "x", false},
        {"**", "x", true},
        {"*?", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LabelPattern{c.glob}.matches(c.label), c.matches) << '"' << c.glob << "\" vs \"" << c.label << '"';
}

TEST(LabelPattern, ManyStarsOnALongLabelStayFast) {
    const std::string label(20000, 'a');
    // The label holds no b, so the first pattern fails only after every way of splitting it is
    // ruled out. A matcher that backtracks over each star's choices would face a huge number of
    // splits with eight stars on 20000 characters.
    EXPECT_FALSE(LabelPattern{"*a*a*a*a*a*a*a*a*b"}.matches(label));
    // The second pattern ends in *, so it matches.
    EXPECT_TRUE(LabelPattern{"*a*a*a*a*a*a*a*a*"}.matches(label));
}

}  // namespace
