// Building and running the shell: the builder, the plugins, the engine, the
// event loop.
#include <unistd.h>

#include <cstdio>

#include "base/fatal.h"
#include "base/win32/wide_text.h"
#include "window_shell/win32/backend.h"

namespace fwh::shell {

using namespace win32;

ShellBuilder new_shell_builder() { return {}; }
void add_plugin(ShellBuilder& builder, PluginPtr plugin) { builder.plugins.push_back(std::move(plugin)); }
void set_command_handler(ShellBuilder& builder, CommandHandler handler) { builder.command_handler = handler; }
void set_setup_step(ShellBuilder& builder, SetupStep step) { builder.setup_step = step; }
void set_internal_web_hosts(ShellBuilder& builder, std::vector<std::string> hosts) {
    builder.internal_web_hosts = std::move(hosts);
}

namespace win32 {

namespace {

// Static initialisation runs on the process's first thread.
const DWORD first_thread = GetCurrentThreadId();

std::unique_ptr<Engine>& chosen_engine() {
    static std::unique_ptr<Engine> engine;
    return engine;
}

// Sharp text and pages on every monitor: the windows follow each monitor's
// scale (WM_DPICHANGED). Looked up, as systems before it lack the call.
void become_dpi_aware() {
    using SetContext = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
    HMODULE user = GetModuleHandleW(L"user32.dll");
    auto set_context = user ? reinterpret_cast<SetContext>(
                                  reinterpret_cast<void*>(GetProcAddress(user, "SetProcessDpiAwarenessContext")))
                            : nullptr;
    if (set_context) set_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
}

// A program started from the desktop has no standard error that anyone
// reads: why it cannot start (the engine's runtime is missing, most often) is
// then said in a message box as well.
void tell_user(const std::string& product, const std::string& reason) {
    HANDLE errors = GetStdHandle(STD_ERROR_HANDLE);
    if (errors && errors != INVALID_HANDLE_VALUE) return;
    std::wstring text = fwh::win32::to_wide(product + " cannot start: " + reason + ".");
    MessageBoxW(nullptr, text.c_str(), fwh::win32::to_wide(product).c_str(), MB_OK | MB_ICONERROR);
}

void first_event() {
    auto& shell = state();
    // The configuration declares no windows, so there are none to open here.
    shell.context.pages->setup_pages();
    if (shell.setup_step) {
        if (auto done = shell.setup_step(App{}); !done)
            fatal_failure("Failed to setup app: error encountered during setup hook: " + done.error().message);
    }
}

}  // namespace

void use_engine(std::unique_ptr<Engine> engine) { chosen_engine() = std::move(engine); }

}  // namespace win32

Result<BuiltShell> build_shell(ShellBuilder builder, AppContext context) {
    if (GetCurrentThreadId() != first_thread)
        fatal_failure("the event loop must be created on the process's main thread");
    become_dpi_aware();
    if (auto loop = create_loop(); !loop) return std::unexpected(loop.error());

    auto& shell = state();
    shell.context = std::move(context);
    shell.command_handler = builder.command_handler;
    shell.setup_step = builder.setup_step;
    shell.plugins = std::move(builder.plugins);
    shell.internal_web_hosts.insert(builder.internal_web_hosts.begin(), builder.internal_web_hosts.end());
    shell.invoke_key = make_invoke_key();
    if (shell.invoke_key.empty()) return fail("the system's random source gave no invoke key");
    shell.bridge_script = make_bridge_script(shell.invoke_key, shell.context.global_api_scripts);

    auto post = [](std::function<void()> fn) { run_on_loop(std::move(fn)); };
    for (const auto& plugin : shell.plugins) {
        const nlohmann::json* section = nullptr;
        if (shell.context.configuration.plugins.contains(plugin->name))
            section = &shell.context.configuration.plugins.at(plugin->name);
        PluginInit init{App{}, shell.context, section, post};
        if (auto done = plugin->initialise(init); !done)
            return fail("plugin " + plugin->name + " failed to initialise: " + done.error().message);
    }

    // After the plugins, so that a later launch, which the single-instance
    // guard ends, never starts the engine.
    shell.engine = std::move(chosen_engine());
    if (!shell.engine) {
        auto engine = load_webview2_engine(shell.context.configuration.identifier);
        if (!engine) {
            tell_user(shell.context.configuration.product_name, engine.error().message);
            return std::unexpected(engine.error());
        }
        shell.engine = std::move(*engine);
    }
    return BuiltShell{App{}};
}

void run_shell(BuiltShell) {
    post_to_loop(first_event);
    int code = run_loop();
    // The last window has closed. Nothing is saved and nothing is unwound:
    // detached threads may still be running.
    std::fflush(nullptr);
    _exit(code);
}

void shell_cleanup_before_exit() { std::fflush(nullptr); }

Result<> emit_to_label(App, std::string_view label, std::string_view event, std::string_view json_payload) {
    run_on_loop([label = std::string(label), event = std::string(event), payload = std::string(json_payload)] {
        for (auto& [view_label, view] : state().views)
            if (view_label == label) deliver_event(*view, event, payload);
    });
    return {};
}

}  // namespace fwh::shell
