/*
 * Decodes percent escapes, splits paths into segments and reads form-encoded queries into decoded
 * name-value pairs.
 */
#include "base/url.h"

#include "base/text.h"

namespace fwh::url {

namespace {

// The value of one hexadecimal digit, or -1 for any other character.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "+" is a space, then percent escapes are decoded and the bytes read as UTF-8.
std::string form_decode(std::string_view text) {
    // Plus signs become spaces before percent decoding, so "a+b%2B" gives "a b+": an escaped plus
    // stays a plus.
    std::string spaced(text);
    for (char& c : spaced)
        if (c == '+') c = ' ';
    return text::valid_utf8(percent_decode(spaced));
}

}  // namespace

std::string percent_decode(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // In "a%41b" the escape at index 1 becomes "A"; a "%" without two hexadecimal digits after
        // it, as in "5%x", is copied as it is.
        if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            bytes += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

std::optional<std::vector<std::string>> url_path_segments(const Url& url) {
    const std::string& path = url.path();
    if (path.empty() || path.front() != '/') return std::nullopt;
    std::vector<std::string> segments;
    std::size_t start = 1;
    for (;;) {
        // Each slash ends a segment, so "/a//b/" gives "a", "", "b", "" and "/" gives one empty
        // segment.
        std::size_t slash = path.find('/', start);
        segments.push_back(path.substr(start, slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return segments;
}

std::vector<std::pair<std::string, std::string>> form_urlencoded_pairs(std::string_view query) {
    std::vector<std::pair<std::string, std::string>> pairs;
    while (!query.empty()) {
        std::size_t amp = query.find('&');
        std::string_view piece = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        // Empty pieces from "&&" or a trailing "&" are dropped; only the first "=" splits, so
        // "x=1=2" gives x and "1=2", and a piece without "=" gets an empty value.
        if (piece.empty()) continue;
        std::size_t eq = piece.find('=');
        std::string_view name = piece.substr(0, eq);
        std::string_view value = eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
        pairs.emplace_back(form_decode(name), form_decode(value));
    }
    return pairs;
}

}  // namespace fwh::url
