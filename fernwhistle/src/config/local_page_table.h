#pragma once
// The table of local pages that the shell serves on its local origin. It only
// refers to constant data: making one allocates nothing and cannot fail.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "config/local_pages_data.h"
#include "window_shell/local_pages.h"

namespace fwh::config {

// The inline script and style hashes of one page.
struct PageHashes {
    std::string_view key;
    std::span<const shell::CspHash> hashes;
};

class LocalPageTable final : public shell::LocalPages {
public:
    LocalPageTable(std::span<const EmbeddedPage> pages, std::span<const shell::CspHash> script_hashes,
                   std::span<const PageHashes> page_hashes = {});

    // Nothing to prepare: the pages are decoded on demand.
    void setup_pages() override;
    // Exact, case-sensitive key match; each call decodes afresh. A body that
    // is not one valid brotli stream counts as a miss.
    std::optional<std::vector<std::uint8_t>> find_page(std::string_view key) const override;
    std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> list_pages() const override;
    std::vector<shell::CspHash> csp_hashes_for(std::string_view key) const override;

    std::span<const EmbeddedPage> pages() const { return pages_; }
    std::span<const shell::CspHash> script_hashes() const { return script_hashes_; }
    std::span<const PageHashes> page_hashes() const { return page_hashes_; }

private:
    std::span<const EmbeddedPage> pages_;
    std::span<const shell::CspHash> script_hashes_;
    std::span<const PageHashes> page_hashes_;
};

// The program's own pages, embedded at build time.
LocalPageTable make_local_page_table();

// Decodes one complete brotli stream; nothing when the bytes are not one.
std::optional<std::vector<std::uint8_t>> decode_brotli(std::span<const std::uint8_t> stream);

}  // namespace fwh::config
