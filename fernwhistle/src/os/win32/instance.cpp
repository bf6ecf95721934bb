// One running instance per application identifier within a user's log-on: a
// named mutex says whether one runs, and its message-only signalling window
// receives later launches as WM_COPYDATA.
#include "os/instance.h"

#include <windows.h>

#include <memory>

#include "os/win32/launch_message.h"
#include "base/win32/wide_text.h"

namespace fwh::instance {

namespace {

using win32::decode_launch;
using win32::encode_launch;
using win32::LAUNCH_MESSAGE_KIND;

// How long a later launch waits for the running instance to answer.
constexpr DWORD SIGNAL_TIMEOUT_MS = 5000;

// No prefix: the names live in the session's local namespace.
struct Names {
    std::wstring mutex;
    std::wstring window;  // class and title of the signalling window
    std::wstring ready;   // set once the signalling window exists
};

Names names_for(const std::string& identifier) {
    std::wstring id = fwh::win32::to_wide(identifier);
    return {id + L".instance", id + L".signal", id + L".ready"};
}

std::wstring image_of(HANDLE process) {
    std::wstring image(32768, L'\0');
    DWORD size = static_cast<DWORD>(image.size());
    if (!QueryFullProcessImageNameW(process, 0, image.data(), &size)) return {};
    image.resize(size);
    return image;
}

std::vector<BYTE> user_of(HANDLE process) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return {};
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    std::vector<BYTE> sid;
    if (size && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        PSID user = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
        auto* bytes = static_cast<BYTE*>(user);
        sid.assign(bytes, bytes + GetLengthSid(user));
    }
    CloseHandle(token);
    return sid;
}

// What the running instance knows of itself to recognise a later launch.
struct Receiver {
    PostToLoop post;
    std::function<void(Launch)> on_launch;
    std::wstring image;
    std::vector<BYTE> user;
};

// A launch message counts only when the window it names as its sender
// belongs to another process that runs this program's executable under this
// user; any other process could send one.
bool sent_by_later_launch(const Receiver& receiver, HWND sender) {
    DWORD process_id = 0;
    if (!sender || !GetWindowThreadProcessId(sender, &process_id)) return false;
    if (process_id == 0 || process_id == GetCurrentProcessId()) return false;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id);
    if (!process) return false;
    std::wstring image = image_of(process);
    std::vector<BYTE> user = user_of(process);
    CloseHandle(process);
    if (image.empty() || user.empty() || user != receiver.user) return false;
    return CompareStringOrdinal(image.c_str(), static_cast<int>(image.size()), receiver.image.c_str(),
                                static_cast<int>(receiver.image.size()), TRUE) == CSTR_EQUAL;
}

LRESULT CALLBACK signal_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    } else if (message == WM_COPYDATA) {
        auto* receiver = reinterpret_cast<Receiver*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
        if (!receiver || !data || data->dwData != LAUNCH_MESSAGE_KIND || !data->lpData) return FALSE;
        if (data->cbData > win32::LAUNCH_MESSAGE_LIMIT) return FALSE;
        if (!sent_by_later_launch(*receiver, reinterpret_cast<HWND>(wparam))) return FALSE;
        auto launch =
            decode_launch({static_cast<const std::uint8_t*>(data->lpData), static_cast<std::size_t>(data->cbData)});
        if (!launch) return FALSE;
        // The sender waits for this answer: the callback runs later, from the loop.
        receiver->post(
            [on_launch = receiver->on_launch, launch = std::move(*launch)]() mutable { on_launch(std::move(launch)); });
        return TRUE;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// A later launch: hand this launch to the running instance's window. The
// answer is Later whether or not it was reached.
Role signal_running_instance(const Names& names, const Launch& launch) {
    // The running instance may hold the mutex but not have its window yet.
    if (HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, names.ready.c_str())) {
        WaitForSingleObject(ready, SIGNAL_TIMEOUT_MS);
        CloseHandle(ready);
    }
    HWND target = FindWindowExW(HWND_MESSAGE, nullptr, names.window.c_str(), names.window.c_str());
    if (!target) return Role::Later;

    DWORD running_process = 0;
    GetWindowThreadProcessId(target, &running_process);
    AllowSetForegroundWindow(running_process);

    // The running instance checks the process behind this window.
    HWND sender =
        CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
    std::vector<std::uint8_t> message = encode_launch(launch);
    COPYDATASTRUCT data{LAUNCH_MESSAGE_KIND, static_cast<DWORD>(message.size()), message.data()};
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(target, WM_COPYDATA, reinterpret_cast<WPARAM>(sender), reinterpret_cast<LPARAM>(&data),
                        SMTO_ABORTIFHUNG, SIGNAL_TIMEOUT_MS, &answer);
    if (sender) DestroyWindow(sender);
    return Role::Later;
}

}  // namespace

Result<Role> acquire(const std::string& identifier, const Launch& this_launch, PostToLoop post,
                     std::function<void(Launch)> on_launch) {
    Names names = names_for(identifier);
    HANDLE mutex = CreateMutexW(nullptr, FALSE, names.mutex.c_str());
    DWORD created = GetLastError();
    // A mutex that exists but may not be opened belongs to a running instance
    // of another account in this session, or an elevated one: this launch is
    // a later one all the same.
    if (!mutex && created == ERROR_ACCESS_DENIED) return signal_running_instance(names, this_launch);
    if (!mutex) return fail("the single-instance mutex could not be made: " + fwh::win32::error_text(created));
    if (created == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return signal_running_instance(names, this_launch);
    }

    // The running instance: the mutex, the receiver and the window stay for
    // the whole process.
    auto receiver = std::make_unique<Receiver>();
    receiver->post = std::move(post);
    receiver->on_launch = std::move(on_launch);
    receiver->image = image_of(GetCurrentProcess());
    receiver->user = user_of(GetCurrentProcess());
    if (receiver->image.empty() || receiver->user.empty())
        return fail("this process's executable or user is unknown: " + fwh::win32::error_text(GetLastError()));

    HINSTANCE module = GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = signal_window_procedure;
    window_class.hInstance = module;
    window_class.lpszClassName = names.window.c_str();
    if (!RegisterClassExW(&window_class))
        return fail("the signalling window's class could not be registered: " + fwh::win32::error_text(GetLastError()));
    HWND window = CreateWindowExW(0, names.window.c_str(), names.window.c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  module, receiver.get());
    if (!window) return fail("the signalling window could not be made: " + fwh::win32::error_text(GetLastError()));
    receiver.release();  // now the window's

    // Later launches that came while the window did not exist yet wait for
    // this. The handle stays open, and the event set, for the whole process.
    if (HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, names.ready.c_str())) SetEvent(ready);
    return Role::Running;
}

}  // namespace fwh::instance
