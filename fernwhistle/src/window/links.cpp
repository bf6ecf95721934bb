#include "window/links.h"

#include "os/open.h"
#include "base/thread.h"

namespace fwh {

namespace {

// The unreserved characters of URI syntax; percent_encode copies only these unchanged.
bool is_unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// Strips slashes at both ends: "//123/" gives "123", and a path of only slashes gives the empty
// text.
std::string trim_slashes(std::string_view path) {
    std::size_t first = path.find_first_not_of('/');
    if (first == std::string_view::npos) return {};
    std::size_t last = path.find_last_not_of('/');
    return std::string(path.substr(first, last - first + 1));
}

}  // namespace

void open_outside(const url::Url& address) {
    const std::string& scheme = address.scheme();
    // Any other scheme, such as file or javascript, is dropped without opening anything.
    if (scheme != "tel" && scheme != "http" && scheme != "https" && scheme != "mailto" && scheme != "whatsapp") return;
    // The lambda holds its own copy of the address, so the thread outlives the caller's object.
    spawn_detached([address] { shell_open_url(address); });
}

std::optional<std::string> whatsapp_link(const url::Url& address) {
    const auto& host = address.host();
    if (!host) return std::nullopt;
    std::optional<std::string> phone, text;
    if (*host == WHATSAPP_API_HOST || *host == WHATSAPP_WEB_HOST) {
        if (!address.path().starts_with("/send")) return std::nullopt;
        phone = query_value(address, "phone");
        text = query_value(address, "text");
    } else if (*host == WHATSAPP_SHORT_HOST) {
        // On the short host the phone number is the path itself, not a query value.
        phone = trim_slashes(address.path());
        text = query_value(address, "text");
    } else {
        return std::nullopt;
    }
    std::string link = "whatsapp://send?";
    bool first = true;
    if (phone && !phone->empty()) {
        link += "phone=" + percent_encode(*phone);
        first = false;
    }
    if (text) link += std::string(first ? "" : "&") + "text=" + percent_encode(*text);
    return link;
}

void shell_open_url(url::Url address) {
    if (auto link = whatsapp_link(address)) {
        // Without the application, or when that open fails, control falls through to the plain
        // address.
        if (os::whatsapp_installed() && os::shell_open(*link)) return;
    }
    (void)os::shell_open(address.text());
}

void shell_open_path(std::string path) { (void)os::shell_open(path); }

std::optional<std::string> query_value(const url::Url& address, std::string_view key) {
    const auto& query = address.query();
    if (!query) return std::nullopt;
    // The first pair with the key decides; later duplicates are ignored.
    for (auto& [name, value] : url::form_urlencoded_pairs(*query))
        if (name == key) return value;
    return std::nullopt;
}

std::string percent_encode(std::string_view text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // Works on bytes, so a multi-byte UTF-8 character becomes several escapes: "é" (C3 A9) gives
    // "%C3%A9", and a space gives "%20".
    for (unsigned char c : text) {
        if (is_unreserved(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += HEX[c >> 4];
            out += HEX[c & 15];
        }
    }
    return out;
}

}  // namespace fwh
