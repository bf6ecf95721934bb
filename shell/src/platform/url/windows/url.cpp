// Addresses on Windows: the generic syntax of RFC 3986, read as the Linux
// build's parser reads it (path and query kept as written, dot segments
// removed, scheme and host in lower case, international host names in their
// ASCII form through the system's IDNA conversion).
#include "platform/url/url.h"

#include <windows.h>

#include "platform/os/windows/wide_text.h"

namespace fwh::url {

namespace {

// Only A to Z change; bytes of 0x80 and above stay as they are, so UTF-8 text is left intact.
std::string lower_ascii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// -1 marks a non-hex character, which makes percent_decode keep a stray "%" as written.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// With plus_is_space, "a%41+b" becomes "aA b"; "%4G" or a "%" near the end is copied unchanged.
std::string percent_decode(std::string_view text, bool plus_is_space) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (plus_is_space && c == '+') {
            bytes += ' ';
        } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            bytes += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            bytes += c;
        }
    }
    return bytes;
}

// Invalid UTF-8 becomes U+FFFD, by the system's own conversion.
std::string valid_utf8(const std::string& bytes) { return windows::to_utf8(windows::to_wide(bytes)); }

// RFC 3986, 5.2.4.
std::string remove_dot_segments(std::string_view input) {
    std::string output;
    while (!input.empty()) {
        if (input.starts_with("../")) {
            input.remove_prefix(3);
        } else if (input.starts_with("./")) {
            input.remove_prefix(2);
        } else if (input.starts_with("/./")) {
            input.remove_prefix(2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.starts_with("/../") || input == "/..") {
            // "/.." alone becomes "/"; "/../c" drops its first three characters and leaves "/c".
            input = input.size() == 3 ? std::string_view("/") : input.substr(3);
            auto slash = output.rfind('/');
            // Drops the last output segment with its slash, or everything when there is no slash.
            // For "/a/b/../c": output "/a/b" becomes "/a", then "/c" is appended, giving "/a/c".
            output.erase(slash == std::string::npos ? 0 : slash);
        } else if (input == "." || input == "..") {
            input = {};
        } else {
            // A segment runs from its leading slash, if any, up to the next slash.
            std::size_t next = input.find('/', 1);
            output.append(input.substr(0, next));
            input = next == std::string_view::npos ? std::string_view() : input.substr(next);
        }
    }
    return output;
}

// Control bytes, space and DEL; bytes of 0x80 and above pass, since the comparison is unsigned.
bool is_forbidden(char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F; }

// Pure ASCII names are only lower-cased; others go through the system's IDNA conversion.
Result<std::string> ascii_host(const std::string& decoded) {
    bool ascii = true;
    for (char c : decoded) {
        if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
        if (is_forbidden(c) || c == '/' || c == '?' || c == '#' || c == '@' || c == '\\' || c == '%')
            return fail("invalid host name");
    }
    if (ascii) return lower_ascii(decoded);
    std::wstring wide = windows::to_wide(decoded);
    // With no buffer the call returns the length needed; the input is passed with an explicit
    // length.
    int size = IdnToAscii(0, wide.c_str(), static_cast<int>(wide.size()), nullptr, 0);
    if (size <= 0) return fail("invalid host name");
    std::wstring converted(static_cast<std::size_t>(size), L'\0');
    IdnToAscii(0, wide.c_str(), static_cast<int>(wide.size()), converted.data(), size);
    return lower_ascii(windows::to_utf8(converted));
}

// A port equal to this text is dropped from the address.
std::string_view default_port(const std::string& scheme) {
    if (scheme == "http" || scheme == "ws") return "80";
    if (scheme == "https" || scheme == "wss") return "443";
    return {};
}

}  // namespace

Result<Url> parse(std::string_view text) {
    // Spaces and control bytes are refused anywhere, so they must arrive percent-encoded.
    for (char c : text)
        if (is_forbidden(c)) return fail("invalid character in address");
    std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || !is_alpha(text[0])) return fail("address without a scheme");
    for (char c : text.substr(0, colon))
        if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return fail("invalid scheme");

    Url url;
    url.scheme_ = lower_ascii(std::string(text.substr(0, colon)));
    std::string_view rest = text.substr(colon + 1);
    std::string_view fragment, query;
    bool has_fragment = false, has_query = false;
    // The fragment is split off first, so "?" inside it stays there: "a:b#c?d" has fragment "c?d"
    // and no query.
    if (auto hash = rest.find('#'); hash != std::string_view::npos) {
        fragment = rest.substr(hash + 1);
        rest = rest.substr(0, hash);
        has_fragment = true;
    }
    if (auto question = rest.find('?'); question != std::string_view::npos) {
        query = rest.substr(question + 1);
        rest = rest.substr(0, question);
        has_query = true;
    }

    std::string authority_text;
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        std::size_t end = rest.find('/');
        std::string_view authority = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
        std::string_view userinfo;
        if (auto at = authority.rfind('@'); at != std::string_view::npos) {
            userinfo = authority.substr(0, at + 1);
            authority = authority.substr(at + 1);
        }
        std::string_view host = authority, port;
        // A bracketed literal is only lower-cased; a port may follow only after "]:".
        if (authority.starts_with('[')) {
            auto close = authority.find(']');
            if (close == std::string_view::npos) return fail("invalid host name");
            host = authority.substr(1, close - 1);
            std::string_view after = authority.substr(close + 1);
            if (!after.empty() && !after.starts_with(':')) return fail("invalid host name");
            if (!after.empty()) port = after.substr(1);
        } else if (auto last = authority.rfind(':'); last != std::string_view::npos) {
            host = authority.substr(0, last);
            port = authority.substr(last + 1);
        }
        for (char c : port)
            if (!is_digit(c)) return fail("invalid port");
        // Five digits at most, so stoul cannot overflow; "70000" is refused by the range check.
        if (port.size() > 5 || (!port.empty() && std::stoul(std::string(port)) > 65535)) return fail("invalid port");
        if (!host.empty()) {
            if (authority.starts_with('[')) {
                url.host_ = lower_ascii(std::string(host));
            } else {
                // The host is decoded before the check, so "%41" becomes "a"; "%25" decodes to
                // "%", which ascii_host refuses.
                auto name = ascii_host(percent_decode(host, false));
                if (!name) return std::unexpected(name.error());
                url.host_ = *name;
            }
        }
        if (port == default_port(url.scheme_)) port = {};
        authority_text = "//" + std::string(userinfo) +
                         (authority.starts_with('[') ? "[" + url.host_.value_or("") + "]" : url.host_.value_or("")) +
                         (port.empty() ? "" : ":" + std::string(port));
    }

    url.path_ = remove_dot_segments(rest);
    // Removing dot segments can leave a path that no address can carry
    // ("//" without a host): such an address has no text and is refused.
    if (authority_text.empty() && url.path_.starts_with("//")) return fail("invalid address");
    if ((url.scheme_ == "http" || url.scheme_ == "https") && url.path_.empty()) url.path_ = "/";
    if (has_query) url.query_ = std::string(query);

    // Query and fragment are appended as written, never decoded; the fragment is kept only in the
    // text.
    url.text_ = url.scheme_ + ":" + authority_text + url.path_;
    if (has_query) url.text_ += "?" + std::string(query);
    if (has_fragment) url.text_ += "#" + std::string(fragment);
    return url;
}

// Only for paths starting with "/": "/a/b/" gives "a", "b", "", and "/" gives one empty segment.
std::optional<std::vector<std::string>> url_path_segments(const Url& url) {
    const std::string& path = url.path();
    if (path.empty() || path.front() != '/') return std::nullopt;
    std::vector<std::string> segments;
    std::size_t start = 1;
    for (;;) {
        std::size_t slash = path.find('/', start);
        // With no further slash, substr takes the rest of the path.
        segments.push_back(path.substr(start, slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return segments;
}

// "a=1&&b" gives ("a", "1") and ("b", ""): empty pieces are skipped, and a piece with no "=" gets
// an empty value.
std::vector<std::pair<std::string, std::string>> form_urlencoded_pairs(std::string_view query) {
    std::vector<std::pair<std::string, std::string>> pairs;
    while (!query.empty()) {
        std::size_t amp = query.find('&');
        std::string_view piece = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (piece.empty()) continue;
        std::size_t eq = piece.find('=');
        std::string_view name = piece.substr(0, eq);
        std::string_view value = eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
        // "+" is read as a space, and the decoded bytes are made valid UTF-8.
        pairs.emplace_back(valid_utf8(percent_decode(name, true)), valid_utf8(percent_decode(value, true)));
    }
    return pairs;
}

}  // namespace fwh::url
