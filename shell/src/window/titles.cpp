/*
 * Cleans page titles for display: trim Unicode white space at both ends, drop every trailing
 * PRODUCT_SUFFIX, trim again, and fall back to FALLBACK_TITLE when what is left fails
 * is_usable_title. The content view's handler stores the cleaned text in the shared PageTitle slot
 * and emits it as JSON to the view labelled titlebar. Its window gets the raw title when that is
 * usable. Page windows take only usable titles, and the label of each window titled that way is
 * recorded.
 */
#include "window/titles.h"

#include <glib.h>

#include "window/state.h"

namespace fwh {

namespace {

// Removes characters with the Unicode White_Space property from both ends.
std::string trim_white_space(std::string_view text) {
    auto is_white = [](gunichar c) {
        // White_Space: the Zs category plus the control and separator characters below.
        return g_unichar_type(c) == G_UNICODE_SPACE_SEPARATOR || (c >= 0x09 && c <= 0x0D) || c == 0x85 ||
               c == 0x2028 || c == 0x2029;
    };
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    while (begin < end) {
        const char* next = g_utf8_find_next_char(begin, end);
        if (!next) next = end;
        // A malformed byte sequence decodes to an error value that passes none of the tests, so it
        // ends the trim.
        if (!is_white(g_utf8_get_char_validated(begin, next - begin))) break;
        begin = next;
    }
    while (end > begin) {
        const char* previous = g_utf8_find_prev_char(begin, end);
        if (!previous) break;
        if (!is_white(g_utf8_get_char_validated(previous, end - previous))) break;
        end = previous;
    }
    return std::string(begin, end);
}

}  // namespace

bool is_usable_title(std::string_view title) {
    return !title.empty() && title.find("://") == std::string_view::npos && title != "about:blank";
}

std::string clean_title(std::string_view title) {
    std::string text = trim_white_space(title);
    while (text.ends_with(PRODUCT_SUFFIX)) text.resize(text.size() - PRODUCT_SUFFIX.size());
    text = trim_white_space(text);
    return is_usable_title(text) ? text : std::string(FALLBACK_TITLE);
}

void on_content_title(const shell::View& view, std::string title) {
    std::string clean = clean_title(title);
    *lock_mutex(PageTitle) = clean;
    if (auto window = shell::window_of_view(view))
        (void)shell::window_set_title(*window, is_usable_title(title) ? title : std::string(FALLBACK_TITLE));
    (void)shell::emit_to_label(shell::App{}, "titlebar", "title", nlohmann::json(clean).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void on_page_window_title(const shell::View& view, std::string title) {
    auto window = shell::window_of_view(view);
    if (!is_usable_title(title)) return;  // the window keeps the title it has
    if (window) lock_titled_page_windows()->push_back(window->label);
    if (window) (void)shell::window_set_title(*window, title);
}

}  // namespace fwh
