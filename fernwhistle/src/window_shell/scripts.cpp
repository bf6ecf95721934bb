// The global API scripts: what local pages see of the page bridge, the same
// for every backend. Each is a .js file beside this one, embedded at build
// time; desktop_shell.js says what a backend adds to run it.
#include "window_shell/scripts.h"

namespace fwh::shell {

std::vector<std::string_view> global_api_scripts() { return {DESKTOP_SHELL_JS, AUTOSTART_API_JS, UPDATER_API_JS}; }

}  // namespace fwh::shell
