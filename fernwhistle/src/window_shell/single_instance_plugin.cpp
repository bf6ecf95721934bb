/*
 * Builds a plugin whose initialise step calls instance::acquire with the configured identifier,
 * this launch's arguments and working directory, the loop's post_to_loop and a handler that passes
 * a later launch's arguments and directory to callback along with the app captured at
 * initialisation. A Later role ends the process with code 0 inside initialise.
 */
#include "window_shell/single_instance_plugin.h"

#include <filesystem>

#include "os/instance.h"
#include "base/arguments.h"
#include "base/exit.h"
#include "base/utf8_path.h"

namespace fwh::shell {

namespace {

// This launch's arguments (without the program path) and working directory.
instance::Launch this_launch() {
    instance::Launch launch;
    auto arguments = process_arguments();
    // The first entry is skipped as the program path; an empty list leaves arguments empty rather
    // than reading before its start.
    if (!arguments.empty()) launch.arguments.assign(arguments.begin() + 1, arguments.end());
    std::error_code error;
    // The error_code overload returns an empty path on failure instead of throwing.
    launch.working_directory = text::utf8_of(std::filesystem::current_path(error));
    return launch;
}

}  // namespace

PluginPtr single_instance_plugin(SecondInstanceCallback callback) {
    auto plugin = std::make_shared<Plugin>();
    plugin->name = "single-instance";
    plugin->initialise = [callback](const PluginInit& init) -> Result<> {
        auto role =
            instance::acquire(init.context.configuration.identifier, this_launch(), init.post_to_loop,
                              [callback, app = init.app](instance::Launch launch) {
                                  callback(app, std::move(launch.arguments), std::move(launch.working_directory));
                              });
        // An acquire error ends initialise before any role is acted on.
        if (!role) return std::unexpected(role.error());
        if (*role == instance::Role::Later) {
            // The running instance has this launch; nothing more happens here.
            exit_process(0);
        }
        return {};
    };
    return plugin;
}

}  // namespace fwh::shell
