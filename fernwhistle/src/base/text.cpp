#include "base/text.h"

#include <cstdint>

namespace fwh::text {

namespace {

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";  // U+FFFD

// The length of the well-formed UTF-8 sequence at the start of bytes and its
// code point, or 0 where there is none. NUL counts as ill-formed: a text
// handed to the system as a C string would end there.
std::size_t sequence_at(std::string_view bytes, char32_t& code_point) {
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    std::uint8_t lead = byte(0);
    std::size_t length;
    char32_t minimum;
    if (lead == 0) return 0;
    if (lead < 0x80) {
        code_point = lead;
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        minimum = 0x80;
        code_point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        minimum = 0x800;
        code_point = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        minimum = 0x10000;
        code_point = lead & 0x07;
    } else {
        return 0;
    }
    if (bytes.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        code_point = (code_point << 6) | (byte(i) & 0x3F);
    }
    if (code_point < minimum || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) return 0;
    return length;
}

bool is_white_space(char32_t c) {
    // The White_Space property: the space separators (Zs) and these controls and separators.
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

std::string valid_utf8(std::string_view bytes) {
    std::string valid;
    valid.reserve(bytes.size());
    while (!bytes.empty()) {
        char32_t code_point;
        std::size_t length = sequence_at(bytes, code_point);
        if (length) {
            valid.append(bytes.substr(0, length));
        } else {
            // One replacement per byte that starts no well-formed sequence.
            valid.append(REPLACEMENT);
            length = 1;
        }
        bytes.remove_prefix(length);
    }
    return valid;
}

bool is_continuation(char byte) { return (static_cast<std::uint8_t>(byte) & 0xC0) == 0x80; }

// Whether the character that starts the piece is white space. A piece is a
// byte that is no continuation byte and the continuation bytes after it, so
// stray continuation bytes go with the character before them.
bool starts_with_white_space(std::string_view piece) {
    char32_t code_point;
    return sequence_at(piece, code_point) && is_white_space(code_point);
}

std::string trim_white_space(std::string_view text) {
    while (!text.empty()) {
        std::size_t next = 1;
        while (next < text.size() && is_continuation(text[next])) ++next;
        if (!starts_with_white_space(text.substr(0, next))) break;
        text.remove_prefix(next);
    }
    while (!text.empty()) {
        std::size_t start = text.size();
        while (start > 0 && is_continuation(text[start - 1])) --start;
        if (start == 0) break;
        --start;
        if (!starts_with_white_space(text.substr(start))) break;
        text.remove_suffix(text.size() - start);
    }
    return std::string(text);
}

}  // namespace fwh::text
