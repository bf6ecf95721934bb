#include "base/text.h"

#include <cstdint>

namespace fwh::text {

namespace {

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";  // U+FFFD

// The sequence at the start of bytes (which are not empty): its length and
// code point when it is well-formed UTF-8, else the length of its maximal
// ill-formed part, which the Encoding Standard's decoder (and so the URL
// Standard) replaces by one U+FFFD. NUL counts as ill-formed: a text handed to
// the system as a C string would end there.
struct Sequence {
    std::size_t length;
    bool well_formed;
    char32_t code_point;
};

Sequence sequence_at(std::string_view bytes) {
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    const std::uint8_t lead = byte(0);
    if (lead == 0) return {1, false, 0};
    if (lead < 0x80) return {1, true, lead};
    std::size_t length;
    char32_t code_point;
    std::uint8_t low = 0x80, high = 0xBF;  // the second byte's range
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code_point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code_point = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code_point = lead & 0x07;
        if (lead == 0xF0) low = 0x90;   // no overlong forms
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return {1, false, 0};
    }
    std::size_t taken = 1;
    for (; taken < length && taken < bytes.size(); ++taken) {
        const std::uint8_t next = byte(taken);
        if (next < (taken == 1 ? low : 0x80) || next > (taken == 1 ? high : 0xBF)) break;
        code_point = (code_point << 6) | (next & 0x3F);
    }
    if (taken < length) return {taken, false, 0};
    return {length, true, code_point};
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
        Sequence sequence = sequence_at(bytes);
        valid.append(sequence.well_formed ? bytes.substr(0, sequence.length) : REPLACEMENT);
        bytes.remove_prefix(sequence.length);
    }
    return valid;
}

bool is_valid_utf8(std::string_view bytes) {
    while (!bytes.empty()) {
        Sequence sequence = sequence_at(bytes);
        if (!sequence.well_formed) return false;
        bytes.remove_prefix(sequence.length);
    }
    return true;
}

namespace {

bool is_continuation(char byte) { return (static_cast<std::uint8_t>(byte) & 0xC0) == 0x80; }

// Whether the character that starts the piece is white space. A piece is a
// byte that is no continuation byte and the continuation bytes after it, so
// stray continuation bytes go with the character before them.
bool starts_with_white_space(std::string_view piece) {
    Sequence sequence = sequence_at(piece);
    return sequence.well_formed && is_white_space(sequence.code_point);
}

}  // namespace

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
