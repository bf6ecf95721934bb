/*
 * Decides which addresses the program shows itself. The blob, data and about schemes and the
 * shell's local scheme always count as internal; http and https count only for the service host,
 * its www form and the local host. A navigation anywhere else answers false and goes to
 * open_outside. Every new-window request is denied, and an internal one is reopened on a detached
 * thread as a page window. That window gets a unique "page-N" label, the last applied theme with
 * its background, and the same navigation, new-window, download and title handlers.
 */
#include "window/navigation.h"

#include <algorithm>
#include <string>

#include "config/build_config.h"
#include "base/thread.h"
#include "window/downloads.h"
#include "window/links.h"
#include "window/state.h"
#include "window/theme.h"
#include "window/titles.h"

namespace fwh {

const std::vector<std::string>& internal_web_hosts() {
    // Built once on the first call; the language makes that first initialisation thread-safe.
    static const std::vector<std::string> hosts{
        std::string(build::SERVICE_HOST),
        "www." + std::string(build::SERVICE_HOST),
        std::string(shell::LOCAL_HOST),
    };
    return hosts;
}

bool is_internal_url(const url::Url& address) {
    const std::string& scheme = address.scheme();
    if (scheme == "blob" || scheme == "data" || scheme == "about" || scheme == shell::LOCAL_SCHEME) return true;
    if (scheme != "http" && scheme != "https") return false;
    const auto& host = address.host();
    if (!host) return false;
    // The host is compared exactly, so any subdomain other than www is external.
    return std::ranges::find(internal_web_hosts(), *host) != internal_web_hosts().end();
}

bool on_navigation(const url::Url& address) {
    if (is_internal_url(address)) return true;
    open_outside(address);
    return false;
}

shell::NewWindowResponse on_new_window(shell::App app, const url::Url& address, const shell::WindowFeatures&) {
    if (is_internal_url(address)) {
        spawn_detached([app, address] { open_page_window(app, address); });
    } else {
        open_outside(address);
    }
    // Denied even when internal, because open_page_window builds the window itself instead.
    return shell::NewWindowResponse::Deny;
}

shell::NewWindowHandler new_window_handler(shell::App app) {
    return [app](const url::Url& address, const shell::WindowFeatures& features) {
        return on_new_window(app, address, features);
    };
}

void open_page_window(shell::App app, url::Url address) {
    // The counter starts at 0, so the first page window is labelled "page-0".
    std::uint64_t number = next_page_window_number();
    std::string label = "page-" + std::to_string(number);
    // Before any theme is applied this is empty: parse_theme gives None and is_dark_theme false,
    // so the window starts light.
    std::string theme = *lock_mutex(AppliedTheme);
    shell::Rgba background = is_dark_theme(app, theme) ? DARK_BACKGROUND : LIGHT_BACKGROUND;
    shell::WindowWithView settings{
        .window =
            {
                .label = label,
                .title = std::string(FALLBACK_TITLE),
                .inner_size = PAGE_WINDOW_SIZE,
                .min_inner_size = PAGE_WINDOW_MIN_SIZE,
                .visible = true,
                .decorations = true,
                .centred = true,
                .theme = parse_theme(theme),
                .background = background,
            },
        .view =
            {
                .label = label,
                .page = std::move(address),
                .background = background,
                .on_navigation = on_navigation,
                .on_new_window = new_window_handler(app),
                .on_download = on_download,
                .on_document_title = on_page_window_title,
            },
    };
    (void)shell::build_window_with_view(app, std::move(settings));  // a window that cannot be built is dropped
}

}  // namespace fwh
