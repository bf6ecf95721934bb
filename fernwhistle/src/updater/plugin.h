#pragma once
// The updater as a plugin of the shell: it keeps the "updater" settings and
// the program's identity from start-up, and builds updaters from them.
#include <string>
#include <vector>

#include "window_shell/window_shell.h"
#include "updater/updater.h"

namespace fwh::updater {

// The plugin that reads and keeps the settings when the shell initialises it.
shell::PluginPtr updater_plugin();

// Records the program's command line for installers that relaunch it.
void record_start_arguments(std::vector<std::string> arguments);

// Fails when the plugin has not been initialised, when no endpoint is
// configured or when the program's own executable path cannot be determined.
Result<Updater> build_updater(shell::App app);

}  // namespace fwh::updater
