/*
 * Turns document titles into window titles. The content page's title is cleaned for PageTitle and
 * the title bar, while the main window gets the raw title when usable. A page window's title is
 * applied only when usable, and its label is then recorded in TitledPageWindows.
 */
#include "window/titles.h"

#include "base/text.h"
#include "window/state.h"

namespace fwh {

bool is_usable_title(std::string_view title) {
    // Titles that look like addresses, containing "://", or are "about:blank" are not usable.
    return !title.empty() && title.find("://") == std::string_view::npos && title != "about:blank";
}

std::string clean_title(std::string_view title) {
    std::string trimmed = text::trim_white_space(title);
    while (trimmed.ends_with(PRODUCT_SUFFIX)) trimmed.resize(trimmed.size() - PRODUCT_SUFFIX.size());
    trimmed = text::trim_white_space(trimmed);
    return is_usable_title(trimmed) ? trimmed : std::string(FALLBACK_TITLE);
}

void on_content_title(const shell::View& view, std::string title) {
    std::string clean = clean_title(title);
    *lock_mutex(PageTitle) = clean;
    if (auto window = shell::window_of_view(view))
        (void)shell::window_set_title(*window, is_usable_title(title) ? title : std::string(FALLBACK_TITLE));
    (void)shell::emit_to_label(shell::App{}, "titlebar", "title",
                               nlohmann::json(clean).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void on_page_window_title(const shell::View& view, std::string title) {
    auto window = shell::window_of_view(view);
    if (!is_usable_title(title)) return;  // the window keeps the title it has
    // Recorded on every usable title, so a window titled twice is listed twice; downloads count a
    // listed window as not transient.
    if (window) lock_titled_page_windows()->push_back(window->label);
    if (window) (void)shell::window_set_title(*window, title);
}

}  // namespace fwh
