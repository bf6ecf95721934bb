/*
 * Keeps, once the plugin is initialised, one autostart entry (entry name, the running executable's
 * path as UTF-8, the given arguments) under a mutex, and passes a copy to the os autostart layer
 * for each query or enable. Calls before a successful initialise get an error.
 */
#include "window_shell/logon_start_plugin.h"

#include <filesystem>
#include <mutex>

#include "os/autostart.h"
#include "base/arguments.h"
#include "base/utf8_path.h"

namespace fwh::shell {

namespace {

std::mutex entry_lock;
std::optional<autostart::Entry> configured_entry;

// Copies the entry under the lock and releases it on return, so the autostart call that follows
// runs without holding entry_lock.
Result<autostart::Entry> entry() {
    std::lock_guard lock(entry_lock);
    if (!configured_entry) return fail("the log-on start service is not initialised");
    return *configured_entry;
}

}  // namespace

PluginPtr logon_start_plugin(std::vector<std::string> arguments, std::optional<std::string> entry_name) {
    auto plugin = std::make_shared<Plugin>();
    plugin->name = "autostart";
    plugin->initialise = [arguments = std::move(arguments),
                          entry_name = std::move(entry_name)](const PluginInit& init) -> Result<> {
        auto executable = executable_path();
        if (!executable) return std::unexpected(executable.error());
        std::lock_guard lock(entry_lock);
        // Reached only once the executable's path is found, so a failed lookup leaves any earlier
        // entry as it was.
        configured_entry = autostart::Entry{entry_name.value_or(init.context.package_info.name),
                                            text::utf8_of(*executable), arguments};
        return {};
    };
    return plugin;
}

Result<bool> logon_start_is_enabled(App) {
    auto current = entry();
    if (!current) return std::unexpected(current.error());
    return autostart::is_enabled(*current);
}

Result<> logon_start_enable(App) {
    auto current = entry();
    if (!current) return std::unexpected(current.error());
    return autostart::enable(*current);
}

}  // namespace fwh::shell
