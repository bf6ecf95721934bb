#pragma once
// Which addresses the program shows itself, and page windows.
#include <string>
#include <vector>

#include "window_shell/window_shell.h"
#include "base/url.h"

namespace fwh {

inline constexpr shell::LogicalSize PAGE_WINDOW_SIZE{1000, 800};
inline constexpr shell::LogicalSize PAGE_WINDOW_MIN_SIZE{480, 400};

// The http and https hosts of the allow-list: the service's, its www form and
// the shell's local host.
const std::vector<std::string>& internal_web_hosts();
bool is_internal_url(const url::Url& address);
bool on_navigation(const url::Url& address);
shell::NewWindowResponse on_new_window(shell::App app, const url::Url& address, const shell::WindowFeatures& features);
// on_new_window with its own copy of the application handle, for one view.
shell::NewWindowHandler new_window_handler(shell::App app);
void open_page_window(shell::App app, url::Url address);

}  // namespace fwh
