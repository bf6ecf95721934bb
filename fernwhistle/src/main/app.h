#pragma once
// The program's entry and the single-instance guard's callback.
#include <string>
#include <vector>

#include "window_shell/app_context.h"
#include "window_shell/window_shell.h"
#include "base/thread.h"

namespace fwh {

[[noreturn]] void run_app();
void on_second_instance(shell::App app, std::vector<std::string> arguments, std::string working_directory);

// The configuration thread: a name of its own and a reserved stack of 8 MiB.
ThreadOptions configuration_thread_options();

// Builds AppContext on the configuration thread, which the calling thread
// joins at once.
shell::AppContext build_context_on_own_thread();

}  // namespace fwh
