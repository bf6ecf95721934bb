// The Windows shell as a whole process, with the recording stand-in engine,
// for what only a process shows: how it ends, and a later launch.
//   shell_probe close-order   main and a page window; main closes first
//   shell_probe instance      the running instance, or a later launch
// It reports what it saw as lines on standard output.
#include <windows.h>

#include <cstdio>
#include <string>
#include <thread>

#include "window_shell/single_instance_plugin.h"
#include "recording_engine.h"
#include "shell_support.h"

namespace {

using namespace fwh;

void report(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

shell::WindowDescription hidden_main() {
    return {.label = "main",
            .title = "Fernwhistle",
            .inner_size = {800, 600},
            .visible = false,
            .decorations = false,
            .centred = true};
}

// Closing the main window leaves the program running while a page window is
// open; closing that one, the last, ends it with exit code 0.
Result<> close_order(shell::App app) {
    auto main = shell::build_window(app, hidden_main());
    if (!main) return std::unexpected(main.error());
    auto page = shell::build_window(app, {.label = "page-0", .title = "Fernwhistle", .inner_size = {600, 400}});
    if (!page) return std::unexpected(page.error());
    (void)shell::add_window_event_handler(*main, [page = *page](const shell::WindowEvent& event) {
        if (!std::holds_alternative<shell::Destroyed>(event)) return;
        report("main closed");
        // Later, from a thread of its own, as the program's threads do.
        std::thread([page] {
            report(shell::find_window(shell::App{}, "page-0") ? "page open" : "page gone");
            (void)shell::window_close(page);
        }).detach();
    });
    (void)shell::window_close(*main);
    return {};
}

// The running instance's answer to a later launch, as the program's own is:
// unminimise, show and focus the main window; then it reports and ends.
void on_later_launch(shell::App app, std::vector<std::string>, std::string) {
    auto main = shell::find_window(app, "main");
    if (!main) return;
    (void)shell::window_unminimize(*main);
    (void)shell::window_show(*main);
    (void)shell::window_set_focus(*main);
    HWND hwnd = FindWindowW(L"FernwhistleWindow", L"Fernwhistle");
    report(std::string("brought forward: ") + (IsWindowVisible(hwnd) && !IsIconic(hwnd) ? "yes" : "no"));
    (void)shell::window_close(*main);
}

Result<> instance_setup(shell::App app) {
    auto main = shell::build_window(app, hidden_main());
    if (!main) return std::unexpected(main.error());
    // Shown and then minimised, as a user may leave it.
    HWND hwnd = FindWindowW(L"FernwhistleWindow", L"Fernwhistle");
    ShowWindow(hwnd, SW_SHOWMINNOACTIVE);
    report(std::string("running, minimised: ") + (IsIconic(hwnd) ? "yes" : "no"));
    HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, L"fwh-shell-probe-ready");
    if (ready) {
        SetEvent(ready);
        CloseHandle(ready);
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    auto builder = shell::new_shell_builder();
    fwh::test::install_recording_engine();
    if (mode == "close-order") {
        shell::set_setup_step(builder, close_order);
    } else if (mode == "instance") {
        shell::add_plugin(builder, shell::single_instance_plugin(on_later_launch));
        shell::set_setup_step(builder, instance_setup);
    } else {
        std::fprintf(stderr, "usage: shell_probe close-order|instance\n");
        return 2;
    }
    auto built = shell::build_shell(std::move(builder), fwh::test::shell_test_context());
    if (!built) {
        std::fprintf(stderr, "%s\n", built.error().message.c_str());
        return 1;
    }
    shell::run_shell(*built);
}
