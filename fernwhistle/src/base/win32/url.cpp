// Addresses on Windows, read as GLib reads them for the Linux build (strict
// RFC 3986: escapes checked and normalised, dot segments removed, the
// scheme's default port left out), international host names made ASCII by
// the system's IdnToAscii.
#include "base/url.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstdint>

namespace fwh::url {

namespace {

// Upper-case digits, so every escape this file writes is upper case; byte 0x3a becomes "%3A".
constexpr char HEX[] = "0123456789ABCDEF";

bool is_alpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
// Letters are folded to lower case by setting bit 0x20, so 'B' and 'b' both give 11. Callers check
// is_hex first.
int hex_value(char c) { return is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool is_unreserved(char c) { return is_alpha(c) || is_digit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }

std::string lower_ascii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// True when a whole "%XX" starts at i. A "%4" at the end of a part fails because i + 2 equals the
// size.
bool escape_at(std::string_view part, std::size_t i) {
    return i + 2 < part.size() && is_hex(part[i + 1]) && is_hex(part[i + 2]);
}

// A path, query or fragment, kept encoded: escapes of unreserved characters
// are decoded, the others written in upper case, and what is not printable
// ASCII is escaped. A "%" that starts no escape makes the address invalid.
Result<std::string> normalise(std::string_view part) {
    std::string out;
    for (std::size_t i = 0; i < part.size(); ++i) {
        char c = part[i];
        if (c == '%') {
            if (!escape_at(part, i)) return fail("invalid %-encoding in the address");
            // Decoded only to decide whether it may become a plain character: "%7e" becomes "~",
            // while "%2f" stays as "%2F" because "/" is not unreserved.
            char decoded = static_cast<char>(hex_value(part[i + 1]) * 16 + hex_value(part[i + 2]));
            if (is_unreserved(decoded)) {
                out += decoded;
            } else {
                out += '%';
                out += upper(part[i + 1]);
                out += upper(part[i + 2]);
            }
            // Skips the two hex digits; the loop's own step passes the "%".
            i += 2;
        } else if (c <= 0x20 || c >= 0x7F) {
            // Spaces, control bytes, DEL and bytes from 0x80 up are escaped. Each high byte is
            // caught by one test or the other, whether char is signed or not, and the uint8_t cast
            // picks its digits: 0xC3 becomes "%C3".
            out += '%';
            out += HEX[static_cast<std::uint8_t>(c) >> 4];
            out += HEX[static_cast<std::uint8_t>(c) & 15];
        } else {
            out += c;
        }
    }
    return out;
}

// The user or host as text: escapes decoded.
Result<std::string> decode(std::string_view part) {
    std::string out;
    for (std::size_t i = 0; i < part.size(); ++i) {
        if (part[i] != '%') {
            out += part[i];
            continue;
        }
        if (!escape_at(part, i)) return fail("invalid %-encoding in the address");
        // Any byte is accepted, so a host may decode to UTF-8, which parse_authority later
        // converts.
        out += static_cast<char>(hex_value(part[i + 1]) * 16 + hex_value(part[i + 2]));
        i += 2;
    }
    return out;
}

// Escapes what is neither unreserved, nor allowed, nor UTF-8 outside ASCII.
std::string escape(std::string_view text, std::string_view allowed) {
    std::string out;
    for (char c : text) {
        auto byte = static_cast<std::uint8_t>(c);
        // Bytes from 0x80 up pass through raw: a user "a b" is written "a%20b", while non-ASCII
        // letters stay as they are.
        if (is_unreserved(c) || allowed.find(c) != std::string_view::npos || byte >= 0x80) {
            out += c;
        } else {
            out += '%';
            out += HEX[byte >> 4];
            out += HEX[byte & 15];
        }
    }
    return out;
}

// RFC 3986, 5.2.4.
std::string remove_dot_segments(std::string_view input) {
    // "/a/b/../c/./d" yields "/a/c/d": "/a" and "/b" are copied, "/../" removes "/b" from the
    // output, and "/./" is skipped.
    std::string output;
    while (!input.empty()) {
        // A leading "../" or "./" is dropped whole.
        if (input.starts_with("../")) {
            input.remove_prefix(3);
        } else if (input.starts_with("./")) {
            input.remove_prefix(2);
        } else if (input.starts_with("/./")) {
            input.remove_prefix(2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.starts_with("/../") || input == "/..") {
            // "/../x" keeps its slash as "/x", while a final "/.." becomes "/" so the path still
            // ends in a slash.
            input = input.size() == 3 ? std::string_view("/") : input.substr(3);
            std::size_t slash = output.rfind('/');
            // Removes the last output segment with its slash; with no slash left, the output is
            // cleared.
            output.erase(slash == std::string::npos ? 0 : slash);
        } else if (input == "." || input == "..") {
            input = {};
        } else {
            // Copies one segment, including its leading slash, up to the next slash.
            std::size_t end = input.find('/', input.front() == '/' ? 1 : 0);
            if (end == std::string_view::npos) end = input.size();
            output.append(input.substr(0, end));
            input.remove_prefix(end);
        }
    }
    return output;
}

std::optional<int> default_port(std::string_view scheme) {
    // A port equal to this one is left out when the address is written back.
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

bool normalises_empty_path(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss";
}

Result<std::string> ascii_host_name(const std::string& host) {
    // This first pass only measures, and MB_ERR_INVALID_CHARS makes it fail on bytes that are not
    // valid UTF-8. The second pass needs no flag because the input has already been checked.
    int length =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, host.data(), static_cast<int>(host.size()), nullptr, 0);
    if (length <= 0) return fail("invalid international host name");
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, host.data(), static_cast<int>(host.size()), wide.data(), length);
    // The wide text is not null-terminated, so its length is passed explicitly; as before, one
    // call measures and the next fills.
    int ascii_length = IdnToAscii(0, wide.data(), length, nullptr, 0);
    if (ascii_length <= 0) return fail("invalid international host name");
    std::wstring ascii(static_cast<std::size_t>(ascii_length), L'\0');
    IdnToAscii(0, wide.data(), length, ascii.data(), ascii_length);
    // IdnToAscii's result is ASCII, so narrowing each UTF-16 unit to one char loses nothing.
    return std::string(ascii.begin(), ascii.end());
}

bool is_ip_address(const std::string& text, int family) {
    // 16 bytes hold an IPv6 address and so an IPv4 one too; only the result 1 matters, not the
    // bytes.
    unsigned char address[16];
    return InetPtonA(family, text.c_str(), address) == 1;
}

// user is optional so that "@h" (empty user) and "h" (no user) stay apart; port is unset when none
// was written.
struct Authority {
    std::optional<std::string> user;
    std::string host;
    std::optional<int> port;
};

Result<Authority> parse_authority(std::string_view text) {
    Authority authority;
    // Splits at the first "@"; everything before it is the user, decoded.
    if (std::size_t at = text.find('@'); at != std::string_view::npos) {
        auto user = decode(text.substr(0, at));
        if (!user) return std::unexpected(user.error());
        authority.user = std::move(*user);
        text.remove_prefix(at + 1);
    }
    std::string_view port;
    if (text.starts_with('[')) {
        std::size_t close = text.find(']');
        if (close == std::string_view::npos) return fail("invalid IP literal in the address");
        // The host is stored without its brackets and must parse as IPv6.
        authority.host = std::string(text.substr(1, close - 1));
        if (!is_ip_address(authority.host, AF_INET6)) return fail("invalid IPv6 address in the address");
        std::string_view rest = text.substr(close + 1);
        // Only ":port" may follow the "]", so "[::1]x" fails.
        if (!rest.empty() && rest.front() != ':') return fail("invalid IP literal in the address");
        if (!rest.empty()) port = rest.substr(1);
    } else {
        std::size_t colon = text.find(':');
        // With no colon, substr(0, npos) takes the whole text as the host.
        std::string_view written = text.substr(0, colon);
        auto host = decode(written);
        if (!host) return std::unexpected(host.error());
        // An IP address may not be written with escapes.
        if (written.find('%') != std::string_view::npos &&
            (is_ip_address(*host, AF_INET) || is_ip_address(*host, AF_INET6)))
            return fail("encoded IP address in the address");
        authority.host = std::move(*host);
        // The port is everything after the first colon, so "h:1:2" fails below because "1:2" is
        // not all digits.
        if (colon != std::string_view::npos) port = text.substr(colon + 1);
        bool ascii = true;
        // A byte from 0x80 up after decoding marks an international name, which is converted to
        // its ASCII form.
        for (char c : authority.host) ascii = ascii && static_cast<std::uint8_t>(c) < 0x80;
        if (!ascii) {
            auto converted = ascii_host_name(authority.host);
            if (!converted) return std::unexpected(converted.error());
            authority.host = std::move(*converted);
        }
    }
    // "h:" with nothing after the colon counts as no port.
    if (!port.empty()) {
        int value = 0;
        for (char c : port) {
            if (!is_digit(c)) return fail("invalid port in the address");
            value = value * 10 + (c - '0');
            // Checked after each digit, so the int cannot overflow. Leading zeros are allowed:
            // "080" gives 80, and "65536" fails.
            if (value > 65535) return fail("port out of range in the address");
        }
        authority.port = value;
    }
    return authority;
}

}  // namespace

Result<Url> parse(std::string_view text) {
    std::size_t scheme_end = 0;
    // A scheme is one letter followed by letters, digits, "+", "-" or "."; the scan stops at the
    // first other character.
    while (scheme_end < text.size() &&
           (is_alpha(text[scheme_end]) || (scheme_end > 0 && (is_digit(text[scheme_end]) || text[scheme_end] == '+' ||
                                                              text[scheme_end] == '-' || text[scheme_end] == '.'))))
        ++scheme_end;
    if (scheme_end == 0 || scheme_end == text.size() || text[scheme_end] != ':')
        return fail("the address is not absolute");
    Url url;
    // Lowered so later comparisons treat "HTTP:" as "http:".
    url.scheme_ = lower_ascii(std::string(text.substr(0, scheme_end)));
    std::string_view rest = text.substr(scheme_end + 1);

    std::optional<Authority> authority;
    if (rest.starts_with("//")) {
        // The authority runs from after "//" to the first "/", "?" or "#".
        std::size_t end = rest.find_first_of("/?#", 2);
        if (end == std::string_view::npos) end = rest.size();
        auto parsed = parse_authority(rest.substr(2, end - 2));
        if (!parsed) return std::unexpected(parsed.error());
        authority = std::move(*parsed);
        rest.remove_prefix(end);
    }

    std::size_t path_end = rest.find_first_of("?#");
    if (path_end == std::string_view::npos) path_end = rest.size();
    auto path = normalise(rest.substr(0, path_end));
    if (!path) return std::unexpected(path.error());
    rest.remove_prefix(path_end);
    std::optional<std::string> query, fragment;
    // A bare "?" gives an empty query, which is kept apart from having no query.
    if (rest.starts_with('?')) {
        std::size_t end = rest.find('#');
        if (end == std::string_view::npos) end = rest.size();
        auto normalised = normalise(rest.substr(1, end - 1));
        if (!normalised) return std::unexpected(normalised.error());
        query = std::move(*normalised);
        rest.remove_prefix(end);
    }
    if (rest.starts_with('#')) {
        auto normalised = normalise(rest.substr(1));
        if (!normalised) return std::unexpected(normalised.error());
        fragment = std::move(*normalised);
    }

    // Runs after normalise so that escaped dots count too: "/a/%2E%2E/b" becomes "/a/../b" and
    // then "/b".
    url.path_ = remove_dot_segments(*path);
    if (url.path_.empty() && normalises_empty_path(url.scheme_)) url.path_ = "/";
    // Without a host a path cannot begin with "//": no address carries it.
    if (!authority && url.path_.starts_with("//")) return fail("the address cannot be written back");

    std::string serialised = url.scheme_ + ":";
    if (authority) {
        serialised += "//";
        bool is_http = url.scheme_ == "http" || url.scheme_ == "https";
        // GLib writes an http(s) address's user with its ":" escaped (it is
        // rebuilt with the host in lower case), any other's as it came.
        if (authority->user) serialised += escape(*authority->user, is_http ? "!$&'()*+,;=" : "!$&'()*+,;=:") + "@";
        // Only http(s) hosts are lowered in the written text; other schemes keep the host's case
        // there.
        std::string host = authority->host;
        if (is_http) host = lower_ascii(std::move(host));
        // A host containing ":" is written in brackets, as IPv6 literals are; other hosts get
        // their reserved characters escaped.
        if (host.find(':') != std::string::npos)
            serialised += "[" + host + "]";
        else
            serialised += escape(host, "!$&'()*+,;=");
        if (authority->port && authority->port != default_port(url.scheme_))
            serialised += ":" + std::to_string(*authority->port);
        if (!authority->host.empty()) url.host_ = lower_ascii(authority->host);
    }
    serialised += url.path_;
    if (query) serialised += "?" + *query;
    if (fragment) serialised += "#" + *fragment;
    // The query is stored on its own as well; the fragment is kept only in the written text.
    url.query_ = std::move(query);
    url.text_ = std::move(serialised);
    return url;
}

}  // namespace fwh::url
