// Serving the table of local pages on the shell's local origin.
#include <array>
#include <string>
#include <string_view>

#include "base/text.h"
#include "base/url.h"
#include "window_shell/local_pages.h"

namespace fwh::shell {

namespace {

constexpr std::string_view NOT_FOUND_TEXT = "no local page answers this address";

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
    std::string path = text::valid_utf8(url::percent_decode(raw));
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
