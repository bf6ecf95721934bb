// Opening with the system on Windows: ShellExecuteExW, the registry's
// "whatsapp" class, Explorer.
#include "os/open.h"
#include "os/win32/shell_execute.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include "base/win32/wide_text.h"

namespace fwh::os {

bool shell_open(std::string_view target) {
    std::wstring wide = win32::to_wide(target);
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
        return fail("the Windows folder is unknown: " + win32::error_text(GetLastError()));
    std::wstring program = std::wstring(windows_folder, length) + L"\\explorer.exe";

    // One argument, added as it is: /select,"<path>".
    std::wstring command_line = L"\"" + program + L"\" /select,\"" + win32::to_wide(path) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return fail("explorer.exe did not start: " + win32::error_text(GetLastError()));
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return {};
}

}  // namespace fwh::os
