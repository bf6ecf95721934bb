#include "base/text.h"

#include <glib.h>

#include <memory>

namespace fwh::text {

std::string valid_utf8(std::string_view bytes) {
    std::unique_ptr<char, decltype(&g_free)> valid(g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size())),
                                                   g_free);
    return valid.get();
}

namespace {

bool is_white_space(gunichar c) {
    // White_Space: the space separators plus these controls and separators.
    return g_unichar_type(c) == G_UNICODE_SPACE_SEPARATOR || (c >= 0x09 && c <= 0x0D) || c == 0x85 ||
           c == 0x2028 || c == 0x2029;
}

}  // namespace

std::string trim_white_space(std::string_view text) {
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    while (begin < end) {
        const char* next = g_utf8_find_next_char(begin, end);
        if (!next) next = end;
        if (!is_white_space(g_utf8_get_char_validated(begin, next - begin))) break;
        begin = next;
    }
    while (end > begin) {
        const char* previous = g_utf8_find_prev_char(begin, end);
        if (!previous) break;
        if (!is_white_space(g_utf8_get_char_validated(previous, end - previous))) break;
        end = previous;
    }
    return std::string(begin, end);
}

}  // namespace fwh::text
