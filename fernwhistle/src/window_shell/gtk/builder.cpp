// Building and running the shell: the builder, the plugins, the event loop.
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>

#include "base/fatal.h"
#include "base/environment.h"
#include "base/exit.h"
#include "window_shell/gtk/backend.h"

namespace fwh::shell {

using namespace gtk;

ShellBuilder new_shell_builder() { return {}; }
void add_plugin(ShellBuilder& builder, PluginPtr plugin) { builder.plugins.push_back(std::move(plugin)); }
void set_command_handler(ShellBuilder& builder, CommandHandler handler) { builder.command_handler = handler; }
void set_setup_step(ShellBuilder& builder, SetupStep step) { builder.setup_step = step; }
void set_internal_web_hosts(ShellBuilder& builder, std::vector<std::string> hosts) {
    builder.internal_web_hosts = std::move(hosts);
}

namespace {

bool is_first_thread() { return syscall(SYS_gettid) == getpid(); }

// Engine settings that exist only as environment variables, set before GTK
// starts and before the program runs threads of its own:
// - The views draw without hardware acceleration, so GDK's GL set-up (which
//   loads the GL driver to choose visuals on a new display) and the engine's
//   GPU buffer renderer (which opens the GPU device) are never used; skipping
//   them takes about 100 ms off the start on a new session.
// - The script engine marks with one thread per core by default, waking them
//   all for every collection; for the heaps of these pages two markers do the
//   work, and an idle window uses about a third less CPU.
void tune_engine() {
    set_own_environment("GDK_GL", "disable");
    set_own_environment("WEBKIT_DISABLE_DMABUF_RENDERER", "1");
    set_own_environment("JSC_numberOfGCMarkers", "2");
}

gboolean first_event(gpointer) {
    auto& shell = state();
    // The configuration declares no windows, so there are none to open here.
    shell.context.pages->setup_pages();
    if (shell.setup_step) {
        if (auto done = shell.setup_step(App{}); !done)
            fatal_failure("Failed to setup app: error encountered during setup hook: " + done.error().message);
    }
    return G_SOURCE_REMOVE;
}

}  // namespace

Result<BuiltShell> build_shell(ShellBuilder builder, AppContext context) {
    if (!is_first_thread()) fatal_failure("the event loop must be created on the process's main thread");
    record_loop_thread();
    tune_engine();
    if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open the display");

    auto& shell = state();
    shell.context = std::move(context);
    shell.command_handler = builder.command_handler;
    shell.setup_step = builder.setup_step;
    shell.plugins = std::move(builder.plugins);
    shell.internal_web_hosts = std::move(builder.internal_web_hosts);
    shell.invoke_key = make_invoke_key();
    shell.core_script = make_core_script(shell.invoke_key, shell.context.global_api_scripts.at(0));
    setup_web_context();

    auto post = [](std::function<void()> fn) { run_on_loop(std::move(fn)); };
    for (const auto& plugin : shell.plugins) {
        const nlohmann::json* section = nullptr;
        if (shell.context.configuration.plugins.contains(plugin->name))
            section = &shell.context.configuration.plugins.at(plugin->name);
        PluginInit init{App{}, shell.context, section, post};
        if (auto done = plugin->initialise(init); !done)
            return fail("plugin " + plugin->name + " failed to initialise: " + done.error().message);
    }
    // Only the running instance compiles it (a later launch has ended in its
    // plugin by now), while the loop starts; the first views wait for it.
    compile_navigation_filter();
#ifdef FWH_AUTOMATION
    start_automation();
#endif
    return BuiltShell{App{}};
}

void run_shell(BuiltShell) {
    g_idle_add(first_event, nullptr);
    gtk_main();
    // The last window has closed. Nothing is saved and nothing is unwound:
    // detached threads may still be running.
    exit_process(0);
}

void shell_cleanup_before_exit() { std::fflush(nullptr); }

// ---- events ------------------------------------------------------------------------

Result<> emit_to_label(App, std::string_view label, std::string_view event, std::string_view json_payload) {
    run_on_loop([label = std::string(label), event = std::string(event), payload = std::string(json_payload)] {
        for (auto& [view_label, view] : state().views)
            if (view_label == label) deliver_event(*view, event, payload);
    });
    return {};
}

}  // namespace fwh::shell
