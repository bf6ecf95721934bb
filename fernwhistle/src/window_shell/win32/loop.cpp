// The event loop thread, and work posted to it from other threads through a
// hidden message-only window: the loop sleeps in GetMessage, nothing polls.
#include <atomic>

#include "base/fatal.h"
#include "window_shell/win32/backend.h"

namespace fwh::shell::win32 {

namespace {

// Private message number in the WM_APP range; its lparam carries a heap-allocated std::function.
constexpr UINT RUN_POSTED = WM_APP + 1;
constexpr wchar_t LOOP_CLASS[] = L"FernwhistleLoop";

// Atomic because on_loop_thread is asked from any thread; 0 matches no thread until create_loop
// sets it.
std::atomic<DWORD> loop_thread{0};
HWND message_window = nullptr;

LRESULT CALLBACK loop_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == RUN_POSTED) {
        // Takes ownership of what run_on_loop or post_to_loop allocated, so it is freed after
        // running even if the function throws.
        std::unique_ptr<std::function<void()>> fn(reinterpret_cast<std::function<void()>*>(lparam));
        (*fn)();
        return 0;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace

ShellState& state() {
    // Never destroyed: the process ends from inside the loop.
    static ShellState* instance = new ShellState;
    return *instance;
}

Result<> create_loop() {
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.lpfnWndProc = loop_procedure;
    type.hInstance = GetModuleHandleW(nullptr);
    type.lpszClassName = LOOP_CLASS;
    // A failed registration shows up as CreateWindowExW failing below.
    RegisterClassExW(&type);
    // HWND_MESSAGE makes a message-only window: never shown, yet its thread's queue receives what
    // is posted to it.
    message_window = CreateWindowExW(0, LOOP_CLASS, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, type.hInstance, nullptr);
    if (!message_window) return fail("cannot create the event loop's message window");
    // Set only once the window exists; posted work runs on the thread that created the window, so
    // that thread is the loop.
    loop_thread = GetCurrentThreadId();
    return {};
}

bool on_loop_thread() { return loop_thread.load() == GetCurrentThreadId(); }

void run_on_loop(std::function<void()> fn) {
    if (on_loop_thread()) {
        fn();
        return;
    }
    auto* posted = new std::function<void()>(std::move(fn));
    // Fails only when the loop's queue is gone, that is while the process ends.
    if (!PostMessageW(message_window, RUN_POSTED, 0, reinterpret_cast<LPARAM>(posted))) delete posted;
}

// Unlike run_on_loop, posts even from the loop thread, so fn waits behind messages already queued.
void post_to_loop(std::function<void()> fn) {
    auto* posted = new std::function<void()>(std::move(fn));
    if (!PostMessageW(message_window, RUN_POSTED, 0, reinterpret_cast<LPARAM>(posted))) delete posted;
}

int run_loop() {
    MSG message;
    // GetMessageW answers 0 for WM_QUIT and -1 on error; both end the loop, and WM_QUIT's wParam
    // becomes the exit code.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

WindowRecord* find_window_record(std::string_view label) {
    auto& windows = state().windows;
    auto found = windows.find(label);
    return found == windows.end() ? nullptr : found->second.get();
}

ViewRecord* find_view_record(std::string_view label) {
    auto& views = state().views;
    auto found = views.find(label);
    return found == views.end() ? nullptr : found->second.get();
}

WindowRecord* window_of_hwnd(HWND hwnd) {
    // Linear search over all windows, since the map is keyed by label.
    for (auto& [label, window] : state().windows)
        if (window->hwnd == hwnd) return window.get();
    return nullptr;
}

}  // namespace fwh::shell::win32
