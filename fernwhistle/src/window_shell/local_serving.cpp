// Serving the table of local pages on the shell's local origin.
#include <array>
#include <string>
#include <string_view>

#include "window_shell/local_pages.h"

namespace fwh::shell {

namespace {

constexpr std::string_view NOT_FOUND_TEXT = "no local page answers this address";

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void append_replacement(std::string& out) { out += "\xEF\xBF\xBD"; }

// Reads bytes as UTF-8; each maximal ill-formed part becomes one U+FFFD.
std::string valid_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;   // no overlong forms
            if (lead == 0xED) high = 0x9F;  // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;   // no overlong forms
            if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
        }
        if (length == 0) {
            append_replacement(out);
            ++i;
            continue;
        }
        std::size_t taken = 1;
        while (taken < length && i + taken < bytes.size()) {
            const auto next = static_cast<unsigned char>(bytes[i + taken]);
            const unsigned char min = taken == 1 ? low : 0x80;
            const unsigned char max = taken == 1 ? high : 0xBF;
            if (next < min || next > max) break;
            ++taken;
        }
        if (taken == length) {
            out.append(bytes.substr(i, length));
        } else {
            append_replacement(out);
        }
        i += taken;
    }
    return out;
}

// Percent escapes become bytes; a "%" not followed by two hex digits stays.
std::string percent_decode(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            bytes += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            bytes += text[i];
        }
    }
    return valid_utf8(bytes);
}

// A slash, then the path's components joined by "/" (empty and "."
// components dropped).
std::string key_for(std::string_view path) {
    std::string key;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) slash = path.size();
        std::string_view component = path.substr(start, slash - start);
        if (!component.empty() && component != ".") {
            key += '/';
            key += component;
        }
        start = slash + 1;
    }
    return key;
}

// The path part of a request on the local origin; empty for another origin
// or the bare origin.
std::string_view request_path(std::string_view origin, std::string_view request_url) {
    std::string_view address = request_url.substr(0, request_url.find_first_of("?#"));
    if (address.size() > origin.size() && address.starts_with(origin)) return address.substr(origin.size());
    return {};
}

std::string content_type_for(std::string_view key) {
    if (key.ends_with(".html")) return "text/html";
    if (key.ends_with(".js")) return "text/javascript";
    return "application/octet-stream";
}

}  // namespace

LocalResponse serve_local_request(const LocalPages& pages, std::string_view origin, std::string_view request_url) {
    std::string_view raw = request_path(origin, request_url);
    if (raw.ends_with('/')) raw.remove_suffix(1);
    std::string path = percent_decode(raw);
    if (path.empty()) {
        path = "index.html";
    } else if (path.front() == '/') {
        path.erase(0, 1);
    }

    const std::array<std::string, 4> candidates = {
        key_for(path),
        key_for(path + ".html"),
        key_for(path + "/index.html"),
        key_for("index.html"),
    };

    LocalResponse response;
    response.headers.emplace_back("Access-Control-Allow-Origin", std::string(origin));
    for (const std::string& key : candidates) {
        if (auto body = pages.find_page(key)) {
            response.status = 200;
            // The type follows the page found, so a fallback to the first
            // screen is served as HTML whatever was asked for.
            response.content_type = content_type_for(key);
            response.body = std::move(*body);
            return response;
        }
    }
    response.status = 500;
    response.content_type = "text/plain; charset=utf-8";
    response.body.assign(NOT_FOUND_TEXT.begin(), NOT_FOUND_TEXT.end());
    return response;
}

}  // namespace fwh::shell
