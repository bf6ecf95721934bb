// The updater as a plugin of the shell: the only part that needs the shell.
#include <mutex>
#include <system_error>

#include "base/arguments.h"
#include "base/utf8_path.h"
#include "updater/plugin.h"

namespace fwh::updater {

namespace {

// What the plugin keeps from start-up for every later update check.
struct Kept {
    // Stays empty until initialise succeeds; build_updater treats an empty value as "the plugin
    // has not been initialised".
    std::optional<Settings> settings;
    std::string product_name;
    Version current;
    std::vector<std::string> start_arguments;
};

// Every read and write of kept below happens under this mutex.
std::mutex kept_mutex;
Kept kept;

}  // namespace

shell::PluginPtr updater_plugin() {
    auto plugin = std::make_shared<shell::Plugin>();
    plugin->name = "updater";
    plugin->initialise = [](const shell::PluginInit& init) -> Result<> {
        // A missing section is passed on as a JSON null, which read_settings refuses because it is
        // not an object, so initialisation fails without an "updater" section.
        auto settings = read_settings(init.section ? *init.section : nlohmann::json());
        if (!settings) return std::unexpected(settings.error());
        // Settings are read before the lock is taken, so a failed read leaves any earlier kept
        // values untouched.
        std::lock_guard lock(kept_mutex);
        kept.settings = std::move(*settings);
        kept.product_name = init.context.package_info.name;
        kept.current = init.context.package_info.version;
        return {};
    };
    return plugin;
}

void record_start_arguments(std::vector<std::string> arguments) {
    std::lock_guard lock(kept_mutex);
    kept.start_arguments = std::move(arguments);
}

Result<Updater> build_updater(shell::App) {
    Updater updater;
    {
        // Copies the kept values while the lock is held, so the updater is a snapshot that later
        // start-up calls do not change.
        std::lock_guard lock(kept_mutex);
        if (!kept.settings) return fail("the updater plugin has not been initialised");
        updater.settings = *kept.settings;
        updater.product_name = kept.product_name;
        updater.current = kept.current;
        updater.start_arguments = kept.start_arguments;
    }
    if (updater.settings.endpoints.empty()) return fail("no update endpoint is configured");
    auto executable = executable_path();
    if (!executable) return std::unexpected(executable.error());
    // With no recorded command line, the program's own path is the only argument, keeping the
    // path-first order of start_arguments.
    if (updater.start_arguments.empty()) updater.start_arguments.push_back(text::utf8_of(*executable));
    updater.before_exit = shell::shell_cleanup_before_exit;
    updater.platform_keys = platform_keys();
    return updater;
}

}  // namespace fwh::updater
