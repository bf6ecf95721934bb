// The log-on entry over real registry states. The table runs on two roots of
// its own under HKEY_CURRENT_USER standing in for the machine's and the user's;
// one case uses the real roots, and so changes machine-wide settings.
#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "os/win32/logon_registry.h"
#include "base/win32/wide_text.h"
#include "support.h"

namespace {

using fwh::autostart::Entry;
using fwh::autostart::win32::APPROVED_KEY;
using fwh::autostart::win32::Roots;
using fwh::autostart::win32::RUN_KEY;
using Bytes = std::vector<BYTE>;

// Every test root sits under this HKEY_CURRENT_USER path, which SetUp and TearDown delete so each
// case starts from nothing.
const std::wstring TEST_KEY = L"Software\\FernwhistleTests\\logon";
// Its name is also the value name read_value reads.
const Entry ENTRY{"Fernwhistle", "C:\\Program Files\\Fernwhistle\\fernwhistle.exe", {}};

// The exact mark enable_in is expected to write, compared byte for byte.
const Bytes ENABLED{0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// A mark the table expects to count as off in either root.
const Bytes SWITCHED_OFF{0x03, 0, 0, 0, 0x5e, 0x1d, 0x4c, 0x20, 0x37, 0x8a, 0xd9, 0x01};

// The first call with no buffer only gets the size; the second fills the buffer and may report a
// smaller size, hence the resize. RRF_RT_ANY accepts any type and RRF_NOEXPAND keeps expandable
// strings unexpanded. A missing key or value gives nullopt.
std::optional<Bytes> read_value(HKEY root, const wchar_t* key, DWORD* type = nullptr) {
    DWORD size = 0;
    if (RegGetValueW(root, key, L"Fernwhistle", RRF_RT_ANY | RRF_NOEXPAND, type, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    Bytes data(size);
    RegGetValueW(root, key, L"Fernwhistle", RRF_RT_ANY | RRF_NOEXPAND, type, data.data(), &size);
    data.resize(size);
    return data;
}

bool key_exists(HKEY root, const wchar_t* path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// Reads the bytes as UTF-16 units; registry string data keeps its terminating NUL, so the result
// ends with L'\0'.
std::wstring as_text(const Bytes& data) {
    return std::wstring(reinterpret_cast<const wchar_t*>(data.data()), data.size() / sizeof(wchar_t));
}

// roots_ holds open handles to two test keys that the *_in functions use in place of the machine
// and user roots.
class LogonEntry : public testing::Test {
protected:
    void SetUp() override {
        // Deleting first clears whatever an earlier aborted run left.
        fwh::test::delete_key(HKEY_CURRENT_USER, TEST_KEY);
        roots_.machine = create(HKEY_CURRENT_USER, TEST_KEY + L"\\machine");
        roots_.user = create(HKEY_CURRENT_USER, TEST_KEY + L"\\user");
    }

    void TearDown() override {
        // Locked keys are opened up again first, so that they can be deleted.
        PSECURITY_DESCRIPTOR open = descriptor(L"D:(A;;KA;;;WD)");
        for (HKEY key : locked_) {
            // The handles in locked_ were opened before their DACLs were set and keep that access,
            // so they can still write the open DACL that lets delete_key remove them.
            RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, open);
            RegCloseKey(key);
        }
        LocalFree(open);
        RegCloseKey(roots_.machine);
        RegCloseKey(roots_.user);
        fwh::test::delete_key(HKEY_CURRENT_USER, TEST_KEY);
    }

    // Opens the key or creates it; on failure the check is recorded and the handle stays null.
    static HKEY create(HKEY root, const std::wstring& path) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        return key;
    }

    // The caller frees the descriptor with LocalFree.
    static PSECURITY_DESCRIPTOR descriptor(const wchar_t* sddl) {
        PSECURITY_DESCRIPTOR security = nullptr;
        EXPECT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &security, nullptr));
        return security;
    }

    // Gives the key below root the access list sddl, for the rest of the test.
    void lock(HKEY root, const wchar_t* path, const wchar_t* sddl) {
        // The handle is opened with full access before the DACL is set and is kept in locked_,
        // since reopening it later could be refused.
        HKEY key = create(root, path);
        PSECURITY_DESCRIPTOR security = descriptor(sddl);
        ASSERT_EQ(RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, security), ERROR_SUCCESS);
        LocalFree(security);
        locked_.push_back(key);
    }

    // As earlier versions wrote it: unquoted. It still counts as present.
    static void put_entry(HKEY root) {
        fwh::test::set_string(root, RUN_KEY, L"Fernwhistle", L"C:\\Program Files\\Fernwhistle\\fernwhistle.exe ");
    }

    static void put_mark(HKEY root, const Bytes& mark) {
        ASSERT_EQ(RegSetKeyValueW(root, APPROVED_KEY, L"Fernwhistle", REG_BINARY, mark.data(),
                                  static_cast<DWORD>(mark.size())),
                  ERROR_SUCCESS);
    }

    // Zero-initialised, so both handles are null until SetUp.
    Roots roots_{};
    std::vector<HKEY> locked_;
};

// One registry setup and the answer is_enabled_in must give for it.
struct State {
    const char* name;
    bool machine_entry;
    bool user_entry;
    std::optional<Bytes> machine_mark;
    std::optional<Bytes> user_mark;
    bool enabled;
};

TEST_F(LogonEntry, CountsAsOnByEntriesAndMarksUnderBothRoots) {
    // From the rows: an entry in either root counts as on; marks without an entry never do; an off
    // mark in either root turns off an entry in either root; marks shorter than expected or with
    // an unexpected layout count as on.
    const std::vector<State> states = {
        {"no entry", false, false, std::nullopt, std::nullopt, false},
        {"no entry, only enabled marks", false, false, ENABLED, ENABLED, false},
        {"machine entry, no marks", true, false, std::nullopt, std::nullopt, true},
        {"user entry, no marks", false, true, std::nullopt, std::nullopt, true},
        {"both entries, enabled marks", true, true, ENABLED, ENABLED, true},
        {"machine entry switched off", true, false, SWITCHED_OFF, std::nullopt, false},
        {"user entry switched off", false, true, std::nullopt, SWITCHED_OFF, false},
        {"machine entry, user's mark off", true, false, std::nullopt, SWITCHED_OFF, false},
        {"user entry, machine's mark off", false, true, SWITCHED_OFF, std::nullopt, false},
        {"mark shorter than 8 bytes", true, false, Bytes{0x03, 0x01, 0x02}, std::nullopt, true},
        {"8-byte mark, all zero", true, false, Bytes(8, 0), std::nullopt, true},
        {"8-byte mark ending in 1", true, false, Bytes{0, 0, 0, 0, 0, 0, 0, 1}, std::nullopt, false},
        {"mark of 02 only in front", false, true, std::nullopt, Bytes{0x02, 0, 0, 0, 0, 0, 0, 0, 0}, true},
        {"off mark in its first bytes only", true, false, Bytes{0x03, 0x07, 0, 0, 0, 0, 0, 0, 0, 0}, std::nullopt,
         true},
    };
    for (const auto& state : states) {
        SCOPED_TRACE(state.name);
        // One fixture runs all rows, so TearDown and SetUp rebuild empty roots before each row.
        TearDown();
        SetUp();
        if (state.machine_entry) put_entry(roots_.machine);
        if (state.user_entry) put_entry(roots_.user);
        if (state.machine_mark) put_mark(roots_.machine, *state.machine_mark);
        if (state.user_mark) put_mark(roots_.user, *state.user_mark);
        auto enabled = fwh::autostart::win32::is_enabled_in(roots_, ENTRY);
        ASSERT_TRUE(enabled) << enabled.error().message;
        EXPECT_EQ(*enabled, state.enabled);
    }
}

TEST_F(LogonEntry, AnUnreadableMarkIsTheAnswer) {
    put_entry(roots_.machine);
    // D:P is a protected access list with no entries, so every read of the key is denied.
    lock(roots_.user, APPROVED_KEY, L"D:P");  // nobody may read it
    auto enabled = fwh::autostart::win32::is_enabled_in(roots_, ENTRY);
    ASSERT_FALSE(enabled);
    // The denied read must surface as an error carrying OS error 5 instead of being taken as on or
    // off.
    EXPECT_NE(enabled.error().message.find("os error 5"), std::string::npos) << enabled.error().message;
}

TEST_F(LogonEntry, TurningOnWritesTheMachineEntryAndItsMark) {
    // The marks' keys exist in both roots here, since without them enable_in writes no mark.
    for (HKEY root : {roots_.machine, roots_.user}) LogonEntry::create(root, APPROVED_KEY);
    Entry with_arguments = ENTRY;
    with_arguments.arguments = {"--minimized", "--from=logon"};
    // Both entries run against the same roots, so the second enable must overwrite the first
    // value.
    for (const auto& entry : {ENTRY, with_arguments}) {
        ASSERT_TRUE(fwh::autostart::win32::enable_in(roots_, entry));
        DWORD type = 0;
        auto data = read_value(roots_.machine, RUN_KEY, &type);
        ASSERT_TRUE(data);
        EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
        // The path in quotes, then each argument after a blank.
        std::wstring expected = L"\"" + fwh::win32::to_wide(entry.executable) + L"\"";
        for (const std::string& argument : entry.arguments) expected += L" " + fwh::win32::to_wide(argument);
        // The stored text keeps its terminating NUL.
        EXPECT_EQ(as_text(*data), expected + L'\0');
        EXPECT_EQ(read_value(roots_.machine, APPROVED_KEY, &type), ENABLED);
        EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
        EXPECT_FALSE(read_value(roots_.user, RUN_KEY));
        EXPECT_FALSE(read_value(roots_.user, APPROVED_KEY));
        EXPECT_EQ(fwh::autostart::win32::is_enabled_in(roots_, entry), true);
    }
}

// Enabling over an off mark must replace it with the enabled mark, not only add the entry.
TEST_F(LogonEntry, TurningOnOverAnOffMarkSwitchesItBackOn) {
    put_entry(roots_.machine);
    put_mark(roots_.machine, SWITCHED_OFF);
    ASSERT_EQ(fwh::autostart::win32::is_enabled_in(roots_, ENTRY), false);
    ASSERT_TRUE(fwh::autostart::win32::enable_in(roots_, ENTRY));
    EXPECT_EQ(read_value(roots_.machine, APPROVED_KEY), ENABLED);
    EXPECT_EQ(fwh::autostart::win32::is_enabled_in(roots_, ENTRY), true);
}

TEST_F(LogonEntry, WithoutStartupApprovedNoMarkIsWritten) {
    ASSERT_TRUE(fwh::autostart::win32::enable_in(roots_, ENTRY));
    EXPECT_TRUE(read_value(roots_.machine, RUN_KEY));
    // enable_in does not create the marks' key when it is absent.
    EXPECT_FALSE(key_exists(roots_.machine, APPROVED_KEY));
    EXPECT_EQ(fwh::autostart::win32::is_enabled_in(roots_, ENTRY), true);
}

TEST_F(LogonEntry, AMachineRootThatRefusesAccessFallsBackToTheUser) {
    // lock creates the key before setting a read-only list, so enable_in's write into the
    // machine's key is refused and it must fall back to the user root.
    lock(roots_.machine, RUN_KEY, L"D:P(A;;KR;;;WD)");  // read only
    LogonEntry::create(roots_.user, APPROVED_KEY);
    auto enabled = fwh::autostart::win32::enable_in(roots_, ENTRY);
    ASSERT_TRUE(enabled) << enabled.error().message;
    EXPECT_FALSE(read_value(roots_.machine, RUN_KEY));
    auto data = read_value(roots_.user, RUN_KEY);
    ASSERT_TRUE(data);
    EXPECT_EQ(as_text(*data), L"\"" + fwh::win32::to_wide(ENTRY.executable) + L"\"" + L'\0');
    EXPECT_EQ(read_value(roots_.user, APPROVED_KEY), ENABLED);
    EXPECT_EQ(fwh::autostart::win32::is_enabled_in(roots_, ENTRY), true);
}

TEST_F(LogonEntry, TurningOffRemovesTheEntries) {
    put_entry(roots_.machine);
    put_entry(roots_.user);
    // Entries in both roots must go, not only the one found first.
    ASSERT_TRUE(fwh::autostart::win32::disable_in(roots_, ENTRY));
    EXPECT_FALSE(read_value(roots_.machine, RUN_KEY));
    EXPECT_FALSE(read_value(roots_.user, RUN_KEY));
    EXPECT_EQ(fwh::autostart::win32::is_enabled_in(roots_, ENTRY), false);
    EXPECT_TRUE(fwh::autostart::win32::disable_in(roots_, ENTRY));  // nothing left: still fine
}

// Windows runs the entry's data as a command line at log-on. Unquoted, a path
// with a blank is tried word by word, so a program planted at the first blank
// (C:\Program.exe for C:\Program Files\...) would run instead.
TEST_F(LogonEntry, RunsTheProgramItNamesNotOneAtItsFirstBlank) {
    // The folder name holds a blank and non-ASCII letters, to check quoting and the wide-text
    // conversion together.
    fwh::test::ScratchFolder scratch(L"planted");
    auto folder = scratch.path() / L"Fern whistle \u00e9t\u00e9";
    std::filesystem::create_directories(folder);
    auto program = folder / L"fernwhistle.exe";
    std::filesystem::copy_file(fwh::test::Recorder::program(), program);
    // A second copy at the first blank: unquoted, ...\Fern whistle été\fernwhistle.exe would first
    // be tried as ...\Fern, which finds Fern.exe.
    std::filesystem::copy_file(fwh::test::Recorder::program(), scratch.path() / L"Fern.exe");
    const Entry entry{"Fernwhistle", fwh::win32::to_utf8(program.wstring()), {"--minimized", "two words"}};
    ASSERT_TRUE(fwh::autostart::win32::enable_in(roots_, entry));
    auto data = read_value(roots_.machine, RUN_KEY);
    ASSERT_TRUE(data);
    std::wstring command_line = as_text(*data);
    // Cut at the first NUL, which as_text keeps.
    command_line.resize(wcslen(command_line.c_str()));

    fwh::test::Recorder recorder(scratch.path());
    fwh::test::Process started(command_line);
    ASSERT_TRUE(started.started());
    auto seen = recorder.wait();
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->image, entry.executable);
    // The image must be the named program, and "two words" must arrive as one argument, so the
    // stored command line must quote that blank.
    EXPECT_EQ(seen->arguments, (std::vector<std::string>{entry.executable, "--minimized", "two words"}));
}

// The service itself, on the machine's and the user's real roots.
TEST(MachineWideLogonEntry, IsWrittenMachineWide) {
    FWH_ONLY_IN_SCRATCH_WINE_PREFIX();
    const Entry entry{"FernwhistleTest", "C:\\Fernwhistle Test\\fernwhistle.exe", {}};
    // Clears the test value from both real roots before and after; the results are not checked
    // because a value may be absent.
    auto remove = [] {
        RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, RUN_KEY, L"FernwhistleTest");
        RegDeleteKeyValueW(HKEY_CURRENT_USER, RUN_KEY, L"FernwhistleTest");
    };
    remove();
    ASSERT_EQ(fwh::autostart::is_enabled(entry), false);
    ASSERT_TRUE(fwh::autostart::enable(entry));
    wchar_t data[256];
    // The size is in bytes, not wide characters.
    DWORD size = sizeof data;
    ASSERT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, RUN_KEY, L"FernwhistleTest", RRF_RT_REG_SZ, nullptr, data, &size),
              ERROR_SUCCESS);
    // The path holds a blank, so it is stored in quotes even without arguments.
    EXPECT_EQ(std::wstring(data), L"\"C:\\Fernwhistle Test\\fernwhistle.exe\"");
    EXPECT_EQ(fwh::autostart::is_enabled(entry), true);
    ASSERT_TRUE(fwh::autostart::disable(entry));
    EXPECT_EQ(fwh::autostart::is_enabled(entry), false);
    remove();
}

}  // namespace
