// The program's entry: assembles the shell and hands the first thread to its
// event loop, inside which the process ends.
#include <memory>
#include <optional>

#include "config/app_context.h"
#include "config/local_page_table.h"
#include "main/app.h"
#include "window_shell/logon_start_plugin.h"
#include "base/fatal.h"
#include "window_shell/single_instance_plugin.h"
#include "base/arguments.h"
#include "base/thread.h"
#include "updater/plugin.h"
#include "window/commands.h"
#include "window/navigation.h"
#include "window/setup.h"

namespace fwh {

namespace {

constexpr std::size_t CONFIGURATION_STACK = 8 * 1024 * 1024;

}  // namespace

// Brings the running window back in this order: restored from minimized, shown, then focused. Each
// call's failure is discarded.
void on_second_instance(shell::App app, std::vector<std::string>, std::string) {
    // The later launch's arguments and working directory are not used.
    auto main = shell::find_window(app, "main");
    // Without a window labelled "main" the later launch has no effect.
    if (!main) return;
    (void)shell::window_unminimize(*main);
    (void)shell::window_show(*main);
    (void)shell::window_set_focus(*main);
}

ThreadOptions configuration_thread_options() { return ThreadOptions{"build-app-context", CONFIGURATION_STACK}; }

shell::AppContext build_context_on_own_thread() {
    // Made on the calling thread and moved into the lambda, so the configuration thread takes sole
    // ownership of the table.
    auto pages = std::make_unique<config::LocalPageTable>(config::make_local_page_table());
    return run_on_own_thread(
        configuration_thread_options(), "unable to create thread with 8MiB stack",
        [pages = std::move(pages)]() mutable { return config::build_app_context(std::move(pages)); });
}

[[noreturn]] void run_app() {
    set_thread_name("main");
    // Recorded before the shell is assembled, so the updater has them however far startup gets.
    updater::record_start_arguments(process_arguments());
    // Plugins, the command handler, the setup step and the internal hosts all go on the builder
    // before build_shell consumes it.
    auto builder = shell::new_shell_builder();
    shell::add_plugin(builder, shell::single_instance_plugin(on_second_instance));
    shell::add_plugin(builder, updater::updater_plugin());
    shell::add_plugin(builder, shell::logon_start_plugin({}, std::nullopt));
    shell::set_command_handler(builder, handle_command);
    shell::set_setup_step(builder, setup_shell);
    shell::set_internal_web_hosts(builder, internal_web_hosts());

    // The context is fully built, with its thread already joined, before build_shell starts,
    // because it is an argument of the call.
    auto built = shell::build_shell(std::move(builder), build_context_on_own_thread());
    // A failed build ends the process with the shell's error message appended.
    if (!built) fatal_failure("Fernwhistle failed to start: " + built.error().message);
    shell::run_shell(*built);
}

}  // namespace fwh
