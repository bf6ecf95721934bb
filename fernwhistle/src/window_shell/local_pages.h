#pragma once
// The program's own pages, as the shell reads them, and how the shell serves
// them on its local origin.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fwh::shell {

enum class CspHashKind { Script, Style };

struct CspHash {
    CspHashKind kind;
    std::string_view source;  // e.g. 'sha256-...'
};

// The shell's view of a table of local pages.
class LocalPages {
public:
    virtual ~LocalPages() = default;
    virtual void setup_pages() = 0;
    // The decoded body of the page with this key, or nothing.
    virtual std::optional<std::vector<std::uint8_t>> find_page(std::string_view key) const = 0;
    // (key, stored body) pairs.
    virtual std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> list_pages() const = 0;
    virtual std::vector<CspHash> csp_hashes_for(std::string_view key) const = 0;
};

struct LocalResponse {
    int status = 200;
    std::string content_type;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::uint8_t> body;
};

// Serves one request on the local origin: lookup, fallbacks, content types.
LocalResponse serve_local_request(const LocalPages& pages, std::string_view origin, std::string_view request_url);

}  // namespace fwh::shell
