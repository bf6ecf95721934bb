#pragma once
// The global API scripts that give the local pages the shell's global script
// object: the shell's core script, then the log-on start service's and the
// updater's. Each is a file of its own beside this header, embedded at build
// time.
#include <string_view>
#include <vector>

namespace fwh::shell {

// Defines installDesktopShell(transport); a backend runs it with its transport.
extern const std::string_view DESKTOP_SHELL_JS;
extern const std::string_view AUTOSTART_API_JS;
extern const std::string_view UPDATER_API_JS;

// pageTransport(key): the transport over DOM events on the document
// (shell:invoke, shell:reply, shell:event) that both backends' relays answer.
extern const std::string_view PAGE_TRANSPORT_JS;

std::vector<std::string_view> global_api_scripts();

}  // namespace fwh::shell
