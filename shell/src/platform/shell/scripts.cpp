/*
 * Lists the three global API script texts, in a fixed order.
 */
#include "platform/shell/scripts.h"

namespace fwh::shell {

std::vector<std::string_view> global_api_scripts() { return {DESKTOP_SHELL_JS, AUTOSTART_API_JS, UPDATER_API_JS}; }

}  // namespace fwh::shell
