// The Windows shell's services: ShellExecuteExW, the registry's "whatsapp"
// class, Explorer, the known folders.
#include "os/os.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include "base/win32/wide_text.h"

namespace fwh::os {

namespace {

// ShellExecute's HINSTANCE is really a status: above 32 is success.
bool started(HINSTANCE result) { return reinterpret_cast<INT_PTR>(result) > 32; }

// The callers are short-lived threads without a message loop, or a process
// about to end: SEE_MASK_NOASYNC makes the shell finish the launch before it
// returns, where it might otherwise still be under way when the thread or
// the process is gone.
struct Launch {
    SHELLEXECUTEINFOW info{};
    bool succeeded = false;
};

Launch shell_execute(const std::wstring& file, const std::wstring* parameters, ULONG extra_mask, int show) {
    Launch launch;
    launch.info.cbSize = sizeof launch.info;
    launch.info.fMask = SEE_MASK_NOASYNC | extra_mask;
    launch.info.lpVerb = L"open";
    launch.info.lpFile = file.c_str();
    launch.info.lpParameters = parameters ? parameters->c_str() : nullptr;
    launch.info.nShow = show;
    launch.succeeded = ShellExecuteExW(&launch.info) && started(launch.info.hInstApp);
    return launch;
}

Result<std::filesystem::path> known_folder(REFKNOWNFOLDERID id, std::string_view name) {
    PWSTR path = nullptr;
    HRESULT result = SHGetKnownFolderPath(id, 0, nullptr, &path);
    if (FAILED(result)) {
        CoTaskMemFree(path);
        return fail("the " + std::string(name) +
                    " folder is unknown: " + windows::error_text(static_cast<unsigned long>(result)));
    }
    std::filesystem::path folder(path);
    CoTaskMemFree(path);
    return folder;
}

}  // namespace

bool shell_open(std::string_view target) {
    std::wstring wide = windows::to_wide(target);
    // The shell may hand the target to COM objects. The result does not
    // matter: S_FALSE when this thread was initialised already.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    // The shell's own dialogs stay: "Open with" for a file that no program
    // opens yet is what a user expects.
    return shell_execute(wide, nullptr, 0, SW_SHOWNORMAL).succeeded;
}

bool whatsapp_installed() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, L"whatsapp", 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

Result<> reveal_file(std::string_view path) {
    // Explorer from the Windows folder by its full path, so that no
    // explorer.exe in the current or the program's folder is started instead.
    wchar_t windows_folder[MAX_PATH];
    UINT length = GetSystemWindowsDirectoryW(windows_folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return fail("the Windows folder is unknown: " + windows::error_text(GetLastError()));
    std::wstring program = std::wstring(windows_folder, length) + L"\\explorer.exe";

    // One argument, added as it is: /select,"<path>".
    std::wstring command_line = L"\"" + program + L"\" /select,\"" + windows::to_wide(path) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return fail("explorer.exe did not start: " + windows::error_text(GetLastError()));
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return {};
}

Result<std::filesystem::path> documents_folder() { return known_folder(FOLDERID_Documents, "Documents"); }

Result<std::filesystem::path> downloads_folder() { return known_folder(FOLDERID_Downloads, "Downloads"); }

Result<std::filesystem::path> system_folder() {
    wchar_t folder[MAX_PATH];
    UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return fail("the system folder is unknown: " + windows::error_text(GetLastError()));
    return std::filesystem::path(std::wstring(folder, length));
}

Result<> start_installer(const std::string& program, const std::string& parameters) {
    std::wstring wide_program = windows::to_wide(program);
    std::wstring wide_parameters = windows::to_wide(parameters);
    // A failure goes back to the title bar, so the shell shows no dialog of its own.
    Launch launch = shell_execute(wide_program, &wide_parameters, SEE_MASK_FLAG_NO_UI, SW_SHOW);
    if (!launch.succeeded)
        return fail("the installer " + program + " did not start (the shell answered " +
                    std::to_string(reinterpret_cast<INT_PTR>(launch.info.hInstApp)) + ")");
    return {};
}

}  // namespace fwh::os
