/*
 * Builds the single-instance plugin. Its initialise step reads this launch's arguments and working
 * directory, then calls instance::acquire with the configured identifier, the shell's post_to_loop
 * and a wrapper that passes each reported launch, with the app handle, to the callback. The first
 * launch goes on; a later one ends here.
 */
#include "platform/instance/plugin.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/instance/instance.h"

namespace fwh::shell {

namespace {

// This launch's arguments (without the program path) and working directory.
instance::Launch this_launch() {
    instance::Launch launch;
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The file holds NUL-terminated arguments, program path first, so the first NUL skips the
    // path: "prog\0a\0b\0" gives "a" and "b" and stops at the final NUL. An unreadable file gives
    // none.
    std::size_t start = raw.find('\0');
    while (start != std::string::npos && start + 1 < raw.size()) {
        std::size_t end = raw.find('\0', start + 1);
        launch.arguments.push_back(raw.substr(start + 1, end - start - 1));
        start = end;
    }
    std::error_code error;
    launch.working_directory = std::filesystem::current_path(error).string();
    return launch;
}

}  // namespace

PluginPtr single_instance_plugin(SecondInstanceCallback callback) {
    auto plugin = std::make_shared<Plugin>();
    plugin->name = "single-instance";
    plugin->initialise = [callback](const PluginInit& init) -> Result<> {
        auto role = instance::acquire(init.context.configuration.identifier, this_launch(), init.post_to_loop,
                                      [callback, app = init.app](instance::Launch launch) {
                                          callback(app, std::move(launch.arguments),
                                                   std::move(launch.working_directory));
                                      });
        if (!role) return std::unexpected(role.error());
        if (*role == instance::Role::Later) {
            // The running instance has this launch; nothing more happens here.
            std::fflush(nullptr);
            // _exit runs no atexit handlers or static destructors, hence the flush just above.
            _exit(0);
        }
        return {};
    };
    return plugin;
}

}  // namespace fwh::shell
