/*
 * Builds the fixed application context the shell tests start from, records every program command
 * that reaches the handler, and runs the calling thread's message loop until a condition holds.
 * shell_test_context gives the context two in-memory pages and a permission table that admits six
 * window and event commands for local pages in the window labelled main. received_commands is one
 * process-wide list that recording_command_handler appends to. pump_until dispatches only the
 * calling thread's messages, so it must run on the thread that owns the windows.
 */
#include "shell_support.h"

#include "window_shell/scripts.h"

namespace fwh::test {

namespace {

// Serves pages from a fixed in-memory list keyed by path; it lists no pages and gives no CSP
// hashes.
class TestPages final : public shell::LocalPages {
public:
    void setup_pages() override {}
    // Linear search with an exact match, leading slash included, so "index.html" without it gives
    // nullopt; each hit copies the body into a new byte vector.
    std::optional<std::vector<std::uint8_t>> find_page(std::string_view key) const override {
        for (const auto& [name, body] : pages_)
            if (name == key) return std::vector<std::uint8_t>(body.begin(), body.end());
        return std::nullopt;
    }
    std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> list_pages() const override { return {}; }
    std::vector<shell::CspHash> csp_hashes_for(std::string_view) const override { return {}; }

private:
    std::vector<std::pair<std::string, std::string>> pages_{
        {"/index.html", "<!doctype html><title>first screen</title>"},
        {"/titlebar.html", "<!doctype html><title>title bar</title>"},
    };
};

shell::PermissionEntry local_main_entry() {
    // Admits any local origin in windows whose label matches main, with the last two fields left
    // empty.
    return shell::PermissionEntry{shell::LocalOrigin{}, {shell::LabelPattern{"main"}}, {}, std::nullopt};
}

}  // namespace

shell::AppContext shell_test_context() {
    shell::AppContext context;
    context.configuration.product_name = "Fernwhistle";
    context.configuration.identifier = "com.fernwhistle.shelltest";
    context.package_info.name = "Fernwhistle";
    context.pages = std::make_unique<TestPages>();
    context.global_api_scripts = shell::global_api_scripts();
    // Each of these keys gets a list holding that one entry; any command not listed, such as
    // set_title, has no entry at all.
    for (const char* key : {"plugin:window|minimize", "plugin:window|toggle_maximize", "plugin:window|close",
                            "plugin:window|is_maximized", "plugin:window|start_dragging", "plugin:event|listen"})
        context.permissions.allowed[key] = {local_main_entry()};
    return context;
}

std::vector<ReceivedCommand>& received_commands() {
    // Function-local static, shared by every test in the process and never cleared here.
    static std::vector<ReceivedCommand> commands;
    return commands;
}

bool recording_command_handler(shell::CommandRequest& request) {
    // Recorded before the command is checked, so unanswered commands are seen too; returning false
    // leaves the request to the shell.
    received_commands().push_back({request.command, request.arguments, request.view.label});
    if (request.command != "echo") return false;
    shell::answer_command(request, request.arguments);
    return true;
}

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        // Recomputed on each pass so that early wakeups never stretch the total wait past limit.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        // Sleeps until a message arrives: work posted from another thread,
        // a timer, or the window system.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left.count()), QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) continue;  // the last window of a test closed
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return true;
}

}  // namespace fwh::test
