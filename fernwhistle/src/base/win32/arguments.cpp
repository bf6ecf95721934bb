/*
 * Reads the command line and the executable's path through the wide Win32 calls and returns them
 * as UTF-8, so text outside the ANSI code page comes through unchanged.
 */
#include <windows.h>
#include <shellapi.h>

#include "base/arguments.h"
#include "base/win32/wide_text.h"

namespace fwh {

std::vector<std::string> process_arguments() {
    std::vector<std::string> arguments;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    // When CommandLineToArgvW fails it returns null, the loop does not run, and the list stays
    // empty.
    for (int i = 0; wide && i < count; ++i) arguments.push_back(win32::to_utf8(wide[i]));
    if (wide) LocalFree(wide);
    return arguments;
}

Result<std::filesystem::path> executable_path() {
    // Long paths can exceed MAX_PATH; a full buffer means the path was cut.
    std::wstring buffer(32768, L'\0');
    DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    // A return of 0 is a failure; one that fills the whole buffer means the path was cut.
    if (length == 0 || length >= buffer.size())
        return fail("the executable's path cannot be read: " + win32::error_text(GetLastError()));
    buffer.resize(length);
    return std::filesystem::path(std::move(buffer));
}

}  // namespace fwh
