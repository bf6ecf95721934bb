#pragma once
// Parsed addresses, as the URL Standard's parser leaves them: scheme and host
// in lower case, international host names in their ASCII form.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace fwh::url {

class Url {
public:
    Url() = default;
    const std::string& scheme() const { return scheme_; }
    // Without user name, password or port; absent for addresses without host.
    const std::optional<std::string>& host() const { return host_; }
    // As written in the address (percent escapes kept); "/" for an empty http(s) path.
    const std::string& path() const { return path_; }
    const std::optional<std::string>& query() const { return query_; }
    // The whole address, as the parser serialises it.
    const std::string& text() const { return text_; }

private:
    friend Result<Url> parse(std::string_view text);
    std::string scheme_;
    std::optional<std::string> host_;
    std::string path_;
    std::optional<std::string> query_;
    std::string text_;
};

Result<Url> parse(std::string_view text);

inline const std::optional<std::string>& url_host(const Url& url) { return url.host(); }
inline const std::string& url_path(const Url& url) { return url.path(); }
inline const std::optional<std::string>& url_query(const Url& url) { return url.query(); }

// The path split at "/", for paths that begin with "/"; nothing otherwise.
std::optional<std::vector<std::string>> url_path_segments(const Url& url);

// Each "%" followed by two hexadecimal digits becomes that byte; any other "%"
// stays. The answer is bytes, not yet read as text.
std::string percent_decode(std::string_view text);

// application/x-www-form-urlencoded parsing: "+" is a space, percent escapes
// are decoded, invalid UTF-8 becomes U+FFFD; empty pieces are skipped.
std::vector<std::pair<std::string, std::string>> form_urlencoded_pairs(std::string_view query);

}  // namespace fwh::url
