#pragma once
// What the Windows shell's tests share: a small fixed configuration, the
// program commands that reached the program, and waiting on the event loop.
#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "window_shell/window_shell.h"

namespace fwh::test {

// Two local pages, and a permission table that admits the title bar's window
// operations for local pages in the window "main".
shell::AppContext shell_test_context();

// The program commands that reached the command handler; "echo" is answered
// with its arguments, anything else is left to the shell.
struct ReceivedCommand {
    std::string command;
    nlohmann::json arguments;
    std::string view;
};
std::vector<ReceivedCommand>& received_commands();
bool recording_command_handler(shell::CommandRequest& request);

// Dispatches the loop's messages until done() holds; false when it still does
// not after limit, which only a fault makes long.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace fwh::test
