// fernwhistle_services: the program's Windows services as the program starts
// them, without its window (which needs WebView2).
//
// The first launch takes the single-instance guard of the build's application
// identifier, reports its default window icon and then writes each later
// launch that reaches it to standard output as one JSON line. A later launch
// hands its working directory and arguments over and ends with exit code 0.
// A later launch with the single argument "--stop" also ends the first one.
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "base/arguments.h"
#include "base/utf8_path.h"
#include "config/build_config.h"
#include "os/icon.h"
#include "os/instance.h"

namespace {

// A function posted to this thread's message loop; the message owns it.
constexpr UINT RUN_POSTED = WM_APP + 1;

fwh::instance::Launch this_launch() {
    fwh::instance::Launch launch;
    launch.arguments = fwh::process_arguments();
    std::error_code error;
    launch.working_directory = fwh::text::utf8_of(std::filesystem::current_path(error));
    return launch;
}

void print_line(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

}  // namespace

int main() {
    DWORD loop_thread = GetCurrentThreadId();
    auto post = [loop_thread](std::function<void()> work) {
        auto* posted = new std::function<void()>(std::move(work));
        if (!PostThreadMessageW(loop_thread, RUN_POSTED, 0, reinterpret_cast<LPARAM>(posted))) delete posted;
    };
    bool stop = false;
    auto on_launch = [&stop](fwh::instance::Launch launch) {
        print_line(
            nlohmann::json{{"working_directory", launch.working_directory}, {"arguments", launch.arguments}}.dump());
        if (launch.arguments.size() == 2 && launch.arguments[1] == "--stop") stop = true;
    };

    auto role = fwh::instance::acquire(std::string(fwh::build::APP_IDENTIFIER), this_launch(), post, on_launch);
    if (!role) {
        std::fprintf(stderr, "%s\n", role.error().message.c_str());
        return 1;
    }
    if (*role == fwh::instance::Role::Later) return 0;

    if (auto icon = fwh::load_default_window_icon())
        print_line("default window icon " + std::to_string(icon->width) + "x" + std::to_string(icon->height));
    else
        print_line("no default window icon");

    MSG message;
    while (!stop && GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (!message.hwnd && message.message == RUN_POSTED) {
            std::unique_ptr<std::function<void()>> work(reinterpret_cast<std::function<void()>*>(message.lParam));
            (*work)();
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
