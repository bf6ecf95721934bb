// Stands in for an installer, msiexec or a file's handler: writes what it
// was started with (its process id, its image, its command line, that line
// split) as UTF-8 lines into %FWH_RECORD_FILE%, then sets the event named
// %FWH_RECORD_EVENT%.
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "base/win32/wide_text.h"

namespace {

std::wstring variable(const wchar_t* name) {
    std::wstring value(32768, L'\0');
    value.resize(GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size())));
    return value;
}

}  // namespace

int main() {
    std::wstring image(32768, L'\0');
    image.resize(GetModuleFileNameW(nullptr, image.data(), static_cast<DWORD>(image.size())));
    // Its process id first, so that the test can wait until it has ended.
    std::string notes = std::to_string(GetCurrentProcessId()) + "\n" + fwh::win32::to_utf8(image) + "\n" +
                        fwh::win32::to_utf8(GetCommandLineW()) + "\n";
    int count = 0;
    if (wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 0; i < count; ++i) notes += fwh::win32::to_utf8(arguments[i]) + "\n";
        LocalFree(arguments);
    }

    HANDLE file = CreateFileW(variable(L"FWH_RECORD_FILE").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    WriteFile(file, notes.data(), static_cast<DWORD>(notes.size()), &written, nullptr);
    CloseHandle(file);
    if (HANDLE done = OpenEventW(EVENT_MODIFY_STATE, FALSE, variable(L"FWH_RECORD_EVENT").c_str())) {
        SetEvent(done);
        CloseHandle(done);
    }
    return 0;
}
