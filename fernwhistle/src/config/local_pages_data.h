#pragma once
// The local pages as the build embeds them (generated local_pages_data.cpp):
// each page's key and its brotli-compressed body, and the content-security
// hashes of the script pages.
#include <cstdint>
#include <span>
#include <string_view>

#include "window_shell/local_pages.h"

namespace fwh::config {

struct EmbeddedPage {
    std::string_view key;                // "/" + the page's path, e.g. "/index.html"
    std::span<const std::uint8_t> body;  // one brotli stream of the page's exact bytes
};

extern const std::span<const EmbeddedPage> EMBEDDED_PAGES;
extern const std::span<const shell::CspHash> EMBEDDED_SCRIPT_HASHES;

}  // namespace fwh::config
