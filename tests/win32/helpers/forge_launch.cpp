// A process that is not the program sends well-formed launch messages to the
// running instance's signalling window of the identifier given as its one
// argument: once naming its own window as the sender, once naming the running
// instance's own window, once naming none. Its exit code is the number of
// messages that the running instance accepted; 100 when the window was not found.
#include <windows.h>
#include <shellapi.h>

#include "os/win32/launch_message.h"

int main() {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments || count != 2) return 101;
    std::wstring window_name = std::wstring(arguments[1]) + L".signal";
    HWND target = FindWindowExW(HWND_MESSAGE, nullptr, window_name.c_str(), window_name.c_str());
    if (!target) return 100;
    HWND own =
        CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);

    fwh::instance::Launch forged{{"C:\\forged.exe", "--stop"}, "C:\\"};
    auto message = fwh::instance::win32::encode_launch(forged);
    int accepted = 0;
    for (HWND sender : {own, target, HWND(nullptr)}) {
        COPYDATASTRUCT data{fwh::instance::win32::LAUNCH_MESSAGE_KIND, static_cast<DWORD>(message.size()),
                            message.data()};
        DWORD_PTR answer = 0;
        if (SendMessageTimeoutW(target, WM_COPYDATA, reinterpret_cast<WPARAM>(sender), reinterpret_cast<LPARAM>(&data),
                                SMTO_ABORTIFHUNG, 5000, &answer) &&
            answer)
            ++accepted;
    }
    return accepted;
}
