/*
 * Serves pages stored brotli-compressed in constant data. find_page looks a key up by linear scan
 * and decodes the body on every call. list_pages hands out the still-compressed bodies.
 * csp_hashes_for joins the hashes shared by all pages with those of one page. The table keeps
 * spans rather than copies, so the data they view must outlive the table.
 */
#include "config/local_page_table.h"

#include <brotli/decode.h>

#include <memory>

namespace fwh::config {

namespace {

// Deleter that destroys the decoder on every return path.
struct DecoderFree {
    void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

}  // namespace

std::optional<std::vector<std::uint8_t>> decode_brotli(std::span<const std::uint8_t> stream) {
    std::unique_ptr<BrotliDecoderState, DecoderFree> decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!decoder) return std::nullopt;

    // Pages grow when decoded, so start at the compressed size and grow.
    std::vector<std::uint8_t> output(stream.size() > 0 ? stream.size() : 1);
    std::size_t available_in = stream.size();
    const std::uint8_t* next_in = stream.data();
    std::size_t written = 0;
    for (;;) {
        std::size_t available_out = output.size() - written;
        std::uint8_t* next_out = output.data() + written;
        BrotliDecoderResult result =
            BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        // available_out is the space left unused, so written is the total produced so far: a
        // 100-byte buffer with 40 unused has 60 written.
        written = output.size() - available_out;
        switch (result) {
            case BROTLI_DECODER_RESULT_SUCCESS:
                // Bytes after the end of the stream mean it is not one stream.
                if (available_in != 0) return std::nullopt;
                // Drops the unused tail of the buffer.
                output.resize(written);
                return output;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
                // The decoder keeps its state and resumes into the larger buffer; a 1024-byte body
                // that expands to 5000 bytes grows to 2048, 4096 and then 8192.
                output.resize(output.size() * 2);
                break;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // the stream is cut short
            case BROTLI_DECODER_RESULT_ERROR:
                return std::nullopt;
        }
    }
}

LocalPageTable::LocalPageTable(std::span<const EmbeddedPage> pages, std::span<const shell::CspHash> script_hashes,
                               std::span<const PageHashes> page_hashes)
    : pages_(pages), script_hashes_(script_hashes), page_hashes_(page_hashes) {}

void LocalPageTable::setup_pages() {}

std::optional<std::vector<std::uint8_t>> LocalPageTable::find_page(std::string_view key) const {
    for (const EmbeddedPage& page : pages_)
        if (page.key == key) return decode_brotli(page.body);
    return std::nullopt;
}

std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> LocalPageTable::list_pages() const {
    std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> list;
    list.reserve(pages_.size());
    // The bodies are listed still compressed, not decoded.
    for (const EmbeddedPage& page : pages_) list.emplace_back(page.key, page.body);
    return list;
}

std::vector<shell::CspHash> LocalPageTable::csp_hashes_for(std::string_view key) const {
    // The shared script hashes come first, then each PageHashes entry whose key matches adds its
    // hashes.
    std::vector<shell::CspHash> hashes(script_hashes_.begin(), script_hashes_.end());
    for (const PageHashes& page : page_hashes_)
        if (page.key == key) hashes.insert(hashes.end(), page.hashes.begin(), page.hashes.end());
    return hashes;
}

// No per-page hashes are given, so csp_hashes_for returns only the shared script hashes for every
// key.
LocalPageTable make_local_page_table() { return LocalPageTable(EMBEDDED_PAGES, EMBEDDED_SCRIPT_HASHES); }

}  // namespace fwh::config
