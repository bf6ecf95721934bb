// The Windows shell's services: opening files and addresses, the WhatsApp
// class, the known folders, Explorer, starting installers.
#include <windows.h>
#include <objbase.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <thread>

#include "os/installer.h"
#include "os/known_folders.h"
#include "os/open.h"
#include "base/win32/wide_text.h"
#include "base/utf8_path.h"
#include "updater/updater.h"
#include "support.h"

namespace {

using fwh::test::Recorder;
using fwh::test::ScratchFolder;
using fwh::win32::to_utf8;

// Paths are handed to the program's functions as UTF-8 strings, the form they take.
std::string utf8(const std::filesystem::path& path) { return to_utf8(path.wstring()); }

// What the program asks of ShellExecuteExW. Wine launches synchronously
// whatever the flags say, so the flags that Windows needs are read from the call.
class ShellExecuteCalls {
public:
    // The hook replaces shell32's ShellExecuteExW for this program's callers, and the replaced
    // function is kept so each call is forwarded. masks_ is static and cleared by each new
    // instance, so it holds only calls made since the latest one was built.
    ShellExecuteCalls() : hook_("shell32.dll", "ShellExecuteExW", reinterpret_cast<void*>(&ShellExecuteCalls::record)) {
        original_ = reinterpret_cast<decltype(&ShellExecuteExW)>(hook_.original());
        masks_.clear();
    }
    bool hooked() const { return hook_.installed(); }
    const std::vector<ULONG>& masks() const { return masks_; }

private:
    // A plain function pointer cannot carry this, which is why the forward pointer and the list
    // are static. Each call's mask is recorded and the real function still runs, so the launch
    // happens as usual.
    static BOOL WINAPI record(SHELLEXECUTEINFOW* info) {
        masks_.push_back(info->fMask);
        return original_(info);
    }
    fwh::test::ImportHook hook_;
    static inline decltype(&ShellExecuteExW) original_ = nullptr;
    static inline std::vector<ULONG> masks_;
};

// ---- shell_open -----------------------------------------------------------------

// A file type and a link scheme whose "open" verb starts the recorder: HKCR
// keys, so these change machine-wide settings.
class MachineWideAssociations : public testing::Test {
protected:
    void SetUp() override {
        FWH_ONLY_IN_SCRATCH_WINE_PREFIX();
        // armed_ is set only once the scratch-prefix check lets SetUp go on, so TearDown deletes
        // no keys this fixture never wrote.
        armed_ = true;
        // %1 is quoted so that a path with spaces reaches the recorder as one argument.
        std::wstring command = fwh::test::quoted(Recorder::program()) + L" \"%1\"";
        // The extension points at a class whose open command starts the recorder; the scheme key
        // needs its URL Protocol value to be used as a link scheme.
        fwh::test::set_string(HKEY_CLASSES_ROOT, L".fwhtest", L"", L"Fernwhistle.TestFile");
        fwh::test::set_string(HKEY_CLASSES_ROOT, L"Fernwhistle.TestFile\\shell\\open\\command", L"", command);
        fwh::test::set_string(HKEY_CLASSES_ROOT, L"fwhtest", L"", L"URL:fwhtest");
        fwh::test::set_string(HKEY_CLASSES_ROOT, L"fwhtest", L"URL Protocol", L"");
        fwh::test::set_string(HKEY_CLASSES_ROOT, L"fwhtest\\shell\\open\\command", L"", command);
    }
    void TearDown() override {
        if (!armed_) return;
        for (const wchar_t* key : {L".fwhtest", L"Fernwhistle.TestFile", L"fwhtest"})
            fwh::test::delete_key(HKEY_CLASSES_ROOT, key);
    }
    bool armed_ = false;
};

TEST_F(MachineWideAssociations, AFileOpensInItsProgram) {
    ScratchFolder scratch(L"open");
    // Accented letters and a space in the name check the path's conversion to UTF-16 and the
    // association's quoting.
    auto file = scratch.path() / L"r\u00e9sum\u00e9 2024.fwhtest";
    { std::ofstream(file) << "x"; }
    Recorder recorder(scratch.path());
    ASSERT_TRUE(fwh::os::shell_open(utf8(file)));
    auto seen = recorder.wait();
    ASSERT_TRUE(seen);
    // Two arguments: the recorder's own path, then the file; more would mean the path was split at
    // its space.
    ASSERT_EQ(seen->arguments.size(), 2u) << seen->command_line;
    EXPECT_EQ(seen->arguments[1], utf8(file));
}

// Links and files are opened from short-lived threads without a message loop:
// the launch must be complete before the call returns and the thread ends.
TEST_F(MachineWideAssociations, ALaunchIsCompleteBeforeTheThreadThatAskedForItEnds) {
    ScratchFolder scratch(L"open-thread");
    auto file = scratch.path() / L"facture \u00e9t\u00e9.fwhtest";
    { std::ofstream(file) << "x"; }
    Recorder recorder(scratch.path());
    // The hook goes in before the call so that the one ShellExecuteExW call is seen.
    ShellExecuteCalls calls;
    ASSERT_TRUE(calls.hooked());
    bool opened = false;
    // The join means the asking thread has ended before the recorder is waited for.
    std::thread([&] { opened = fwh::os::shell_open(utf8(file)); }).join();
    EXPECT_TRUE(opened);
    ASSERT_EQ(calls.masks().size(), 1u);
    // SEE_MASK_NOASYNC makes ShellExecuteExW finish the launch before it returns, which a thread
    // without a message loop needs.
    EXPECT_TRUE(calls.masks()[0] & SEE_MASK_NOASYNC);
    auto seen = recorder.wait();
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->arguments.at(1), utf8(file));
}

TEST_F(MachineWideAssociations, AnAddressOpensInTheHandlerOfItsScheme) {
    ScratchFolder scratch(L"open-link");
    Recorder recorder(scratch.path());
    // The query's & and %20 must reach the handler unchanged, neither split nor decoded.
    const std::string address = "fwhtest://send?phone=123&text=Hello%20there";
    ASSERT_TRUE(fwh::os::shell_open(address));
    auto seen = recorder.wait();
    ASSERT_TRUE(seen);
    ASSERT_EQ(seen->arguments.size(), 2u) << seen->command_line;
    EXPECT_EQ(seen->arguments[1], address);
}

TEST(ShellOpen, AnswersFalseWhenNothingOpens) {
    ScratchFolder scratch(L"open-missing");
    // No class is registered for this extension and the file does not exist, so shell_open must
    // answer false.
    EXPECT_FALSE(fwh::os::shell_open(utf8(scratch.path() / L"missing.fwhnothing")));
}

TEST(ShellOpen, LeavesTheCallingThreadInASingleThreadedApartment) {
    ScratchFolder scratch(L"apartment");
    HRESULT again = E_FAIL;
    HRESULT other_mode = E_FAIL;
    std::thread([&] {
        // On a fresh thread, so the test thread's COM state plays no part; the missing file only
        // means nothing opens.
        fwh::os::shell_open(utf8(scratch.path() / L"missing.txt"));
        again = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
        // The other mode is refused with RPC_E_CHANGED_MODE, confirming the thread stays
        // apartment-threaded after shell_open returns.
        other_mode = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    }).join();
    EXPECT_EQ(again, S_FALSE);  // initialised already, in that mode
    EXPECT_EQ(other_mode, RPC_E_CHANGED_MODE);
}

// ---- whatsapp_installed ------------------------------------------------------------

TEST(MachineWideWhatsApp, IsInstalledWhenItsClassKeyExists) {
    FWH_ONLY_IN_SCRATCH_WINE_PREFIX();
    // Deleting first makes the starting state known; then the key alone, with a scheme's URL
    // Protocol value, must be enough.
    fwh::test::delete_key(HKEY_CLASSES_ROOT, L"whatsapp");
    EXPECT_FALSE(fwh::os::whatsapp_installed());
    fwh::test::set_string(HKEY_CLASSES_ROOT, L"whatsapp", L"URL Protocol", L"");
    EXPECT_TRUE(fwh::os::whatsapp_installed());
    fwh::test::delete_key(HKEY_CLASSES_ROOT, L"whatsapp");
    EXPECT_FALSE(fwh::os::whatsapp_installed());
}

// ---- known folders -------------------------------------------------------------------

// Redirects the user's Documents and Downloads for the test's time.
TEST(MachineWideKnownFolders, FollowTheUsersShellFolders) {
    FWH_ONLY_IN_SCRATCH_WINE_PREFIX();
    const wchar_t* key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
    const wchar_t* documents = L"Personal";
    const wchar_t* downloads = L"{374DE290-123F-4565-9164-39C4925E467B}";
    // Reads a current value without expanding its environment references, so writing it back as
    // REG_EXPAND_SZ restores it as it was; size is in bytes, and a missing value reads as an empty
    // string.
    auto saved = [&](const wchar_t* name) {
        wchar_t value[MAX_PATH * 2] = L"";
        DWORD size = sizeof value;
        RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_ANY | RRF_NOEXPAND, nullptr, value, &size);
        return std::wstring(value);
    };
    std::wstring saved_documents = saved(documents), saved_downloads = saved(downloads);

    ScratchFolder scratch(L"folders");
    auto my_documents = scratch.path() / L"Mes documents";
    auto my_downloads = scratch.path() / L"T\u00e9l\u00e9chargements";
    std::filesystem::create_directories(my_documents);
    std::filesystem::create_directories(my_downloads);
    // Both folders are redirected to scratch folders with non-ASCII names, and the program's
    // functions are asked right after.
    fwh::test::set_string(HKEY_CURRENT_USER, key, documents, my_documents.wstring(), REG_EXPAND_SZ);
    fwh::test::set_string(HKEY_CURRENT_USER, key, downloads, my_downloads.wstring(), REG_EXPAND_SZ);

    auto found_documents = fwh::os::documents_folder();
    auto found_downloads = fwh::os::downloads_folder();

    // The saved values go back before any assertion, since a failing ASSERT returns and would
    // leave the user's folders redirected.
    fwh::test::set_string(HKEY_CURRENT_USER, key, documents, saved_documents, REG_EXPAND_SZ);
    fwh::test::set_string(HKEY_CURRENT_USER, key, downloads, saved_downloads, REG_EXPAND_SZ);

    ASSERT_TRUE(found_documents) << found_documents.error().message;
    ASSERT_TRUE(found_downloads) << found_downloads.error().message;
    EXPECT_EQ(*found_documents, my_documents);
    EXPECT_EQ(*found_downloads, my_downloads);
}

// ---- reveal_file ----------------------------------------------------------------------

bool running_under_wine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// Ids of every process whose image name is explorer.exe, compared case-insensitively; if no
// snapshot can be taken, Process32FirstW fails and the set is empty.
std::set<DWORD> explorer_processes() {
    std::set<DWORD> found;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        if (_wcsicmp(entry.szExeFile, L"explorer.exe") == 0) found.insert(entry.th32ProcessID);
    CloseHandle(snapshot);
    return found;
}

// Another process's command line, read from its process parameters.
std::wstring command_line_of(HANDLE process) {
    // The text lives in the target's memory: its basic information gives the PEB address, the PEB
    // gives the process parameters' address, and those give the command line's address and length.
    // The structures are read with this process's layout, so the target must have the same pointer
    // size; any failed step returns an empty string.
    PROCESS_BASIC_INFORMATION basic{};
    if (NtQueryInformationProcess(process, ProcessBasicInformation, &basic, sizeof basic, nullptr) != 0) return {};
    PEB peb{};
    RTL_USER_PROCESS_PARAMETERS parameters{};
    if (!ReadProcessMemory(process, basic.PebBaseAddress, &peb, sizeof peb, nullptr) ||
        !ReadProcessMemory(process, peb.ProcessParameters, &parameters, sizeof parameters, nullptr))
        return {};
    // Length counts bytes, so it is halved for wide characters; there is no terminating zero to
    // strip.
    std::wstring line(parameters.CommandLine.Length / sizeof(wchar_t), L'\0');
    ReadProcessMemory(process, parameters.CommandLine.Buffer, line.data(), parameters.CommandLine.Length, nullptr);
    return line;
}

TEST(RevealFile, StartsExplorerWithOneSelectArgument) {
    ScratchFolder scratch(L"reveal");
    auto file = scratch.path() / L"export 2024 \u00e9.zip";
    { std::ofstream(file) << "x"; }
    // The path as the page wrote it, forward slashes included.
    std::string given = utf8(scratch.path()) + "/export 2024 \xc3\xa9.zip";

    // Explorer processes running before the call, the shell among them, are left out of the
    // search.
    auto before = explorer_processes();
    ASSERT_TRUE(fwh::os::reveal_file(given));

    // Windows' Explorer hands the request to the running shell and ends at
    // once, so the new process may already be gone there; under Wine it
    // starts and stays until it is ended.
    std::wstring line;
    // Up to 100 rounds 50 ms apart, about five seconds, until a new Explorer with a readable
    // command line turns up.
    for (int tries = 0; tries < 100 && line.empty(); ++tries) {
        for (DWORD id : explorer_processes()) {
            if (before.contains(id)) continue;
            HANDLE process =
                OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id);
            if (!process) continue;
            line = command_line_of(process);
            // Under Wine the new Explorer stays running, so it is ended here.
            if (running_under_wine()) TerminateProcess(process, 0);
            CloseHandle(process);
        }
        if (line.empty()) Sleep(50);
    }
    // On Windows the new process can end before any round sees it, so the test is skipped; under
    // Wine an empty line fails the comparison below.
    if (line.empty() && !running_under_wine()) GTEST_SKIP() << "Explorer ended before it was seen";
    wchar_t windows_folder[MAX_PATH];
    GetSystemWindowsDirectoryW(windows_folder, MAX_PATH);
    // The full path of explorer.exe in quotes, then /select, and the quoted path with no space
    // between them, so Explorer gets one argument.
    EXPECT_EQ(line, L"\"" + std::wstring(windows_folder) + L"\\explorer.exe\" /select,\"" + fwh::win32::to_wide(given) +
                        L"\"");
}

// ---- start_installer -------------------------------------------------------------------

TEST(StartInstaller, StartsAnExecutableInstallerWithItsParameters) {
    ScratchFolder scratch(L"installer");
    auto installer = scratch.path() / L"Fernwhistle 0.5.0 setup.exe";
    // The recorder copied under an installer's name with spaces and dots, so the start can be
    // observed.
    std::filesystem::copy_file(Recorder::program(), installer);
    Recorder recorder(scratch.path());
    ShellExecuteCalls calls;
    ASSERT_TRUE(calls.hooked());

    auto started = fwh::os::start_installer(utf8(installer), "/P /UPDATE /R /ARGS");
    ASSERT_TRUE(started) << started.error().message;
    // The process ends right after this start, and no dialog may stand in for
    // the title bar's "failed".
    ASSERT_EQ(calls.masks().size(), 1u);
    // Both flags must be set; other flags may be present too, which is why the mask is narrowed
    // first.
    EXPECT_EQ(calls.masks()[0] & (SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI),
              ULONG(SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI));
    auto seen = recorder.wait();
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->image, utf8(installer));
    // The parameters must come at the end of the command line exactly as given and split into the
    // four switches.
    EXPECT_TRUE(seen->command_line.ends_with(" /P /UPDATE /R /ARGS")) << seen->command_line;
    EXPECT_EQ(std::vector<std::string>(seen->arguments.begin() + 1, seen->arguments.end()),
              (std::vector<std::string>{"/P", "/UPDATE", "/R", "/ARGS"}));
}

TEST(SystemFolder, IsTheOneTheSystemNames) {
    wchar_t folder[MAX_PATH];
    // GetSystemDirectoryW returns the length without the terminating zero, so the expected string
    // is exactly that many characters.
    UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    auto found = fwh::os::system_folder();
    ASSERT_TRUE(found) << found.error().message;
    EXPECT_EQ(found->wstring(), std::wstring(folder, length));
}

// An MSI package goes to the msiexec.exe of the system folder, whatever the
// environment says. Puts the recorder in place of the system's msiexec.exe
// (and has Wine load that file rather than its own): a machine-wide change.
TEST(MachineWideInstaller, AnMsiPackageGoesToTheSystemsMsiexec) {
    FWH_ONLY_IN_SCRATCH_WINE_PREFIX();
    auto system = fwh::os::system_folder();
    ASSERT_TRUE(system) << system.error().message;
    const auto msiexec = *system / L"msiexec.exe";
    const auto saved = *system / L"msiexec.exe.fwh-saved";
    // The system's msiexec.exe is renamed, not deleted, and the recorder takes its place, so the
    // run can be observed and the original restored.
    std::filesystem::rename(msiexec, saved);
    std::filesystem::copy_file(Recorder::program(), msiexec);
    const wchar_t* overrides = L"Software\\Wine\\DllOverrides";
    fwh::test::set_string(HKEY_CURRENT_USER, overrides, L"msiexec.exe", L"native");

    // A planted msiexec.exe where SYSTEMROOT would point.
    ScratchFolder scratch(L"msiexec");
    std::filesystem::create_directories(scratch.path() / L"System32");
    std::filesystem::copy_file(Recorder::program(), scratch.path() / L"System32" / L"msiexec.exe");
    std::wstring saved_root(32768, L'\0');
    saved_root.resize(GetEnvironmentVariableW(L"SYSTEMROOT", saved_root.data(), DWORD(saved_root.size())));
    // SYSTEMROOT now points at the scratch folder, whose System32 holds another recorder;
    // following the environment would record that copy as the image.
    SetEnvironmentVariableW(L"SYSTEMROOT", scratch.path().c_str());

    auto package = scratch.path() / L"Mise \u00e0 jour" / L"Fernwhistle 0.5.0 \u00e9t\u00e9.msi";
    std::filesystem::create_directories(package.parent_path());
    { std::ofstream(package) << "msi"; }
    fwh::updater::Settings passive;
    // installer_command is given the system folder as UTF-8; the recorded image below must be
    // msiexec.exe in that folder.
    auto command = fwh::updater::installer_command(fwh::updater::PackageKind::Msi, utf8(package), passive, {},
                                                   fwh::text::utf8_of(*system));
    Recorder recorder(scratch.path());
    auto started = fwh::os::start_installer(command.program, command.parameters);
    auto seen = recorder.wait();

    // The system's own msiexec.exe comes back. The stand-in may still be
    // running: moved away, not deleted, it goes with the scratch folder.
    SetEnvironmentVariableW(L"SYSTEMROOT", saved_root.c_str());
    RegDeleteKeyValueW(HKEY_CURRENT_USER, overrides, L"msiexec.exe");
    std::error_code moved, restored;
    // The copy that ran is moved into the scratch folder and the original renamed back; errors are
    // collected, not thrown, so both renames are always tried.
    std::filesystem::rename(msiexec, scratch.path() / L"msiexec-stand-in.exe", moved);
    std::filesystem::rename(saved, msiexec, restored);
    EXPECT_FALSE(moved) << moved.message();
    EXPECT_FALSE(restored) << restored.message();

    ASSERT_TRUE(started) << started.error().message;
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->image, utf8(msiexec));
    // The arguments after the image: /i with the package path as one argument despite its spaces,
    // then the switches and properties for default settings.
    EXPECT_EQ(std::vector<std::string>(seen->arguments.begin() + 1, seen->arguments.end()),
              (std::vector<std::string>{"/i", utf8(package), "/passive", "/promptrestart", "AUTOLAUNCHAPP=True",
                                        "LAUNCHAPPARGS="}));
}

// A path to a file that does not exist must give an error result.
TEST(StartInstaller, AnInstallerThatDoesNotStartIsAnError) {
    ScratchFolder scratch(L"installer-missing");
    EXPECT_FALSE(fwh::os::start_installer(utf8(scratch.path() / L"missing.exe"), "/P /UPDATE /R /ARGS"));
}

}  // namespace
