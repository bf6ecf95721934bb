// The embedded table of local pages: what the build stored and how it decodes.
#include <gtest/gtest.h>
#include <sodium.h>

#include <string>
#include <vector>

#include "unit/page_fixtures.h"
#include "config/local_page_table.h"

namespace {

using fwh::config::EmbeddedPage;
using fwh::config::LocalPageTable;

using fwh::testing::compress;
using fwh::testing::configured_page;
using fwh::testing::text_of;

// The keys are checked in the exact order the table lists them, and the built table carries no
// per-page hashes.
TEST(LocalPageTable, HoldsTheThreePagesUnderTheirKeys) {
    LocalPageTable table = fwh::config::make_local_page_table();
    std::vector<std::string> keys;
    for (const auto& [key, body] : table.list_pages()) {
        keys.emplace_back(key);
        // Stored as brotli streams with a 4 MiB window (the header's first
        // bits: 1, then 22 - 17 = 5).
        ASSERT_FALSE(body.empty());
        // Masking with 0x0F keeps only the window bits, whatever the next bits of the stream hold.
        EXPECT_EQ(body[0] & 0x0F, 0x0B) << key;
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"/titlebar.html", "/index.html", "/filigree-router.js"}));
    EXPECT_TRUE(table.page_hashes().empty());
}

// Each stored stream must decode through find_page to exactly the fixture's copy of the configured
// file.
TEST(LocalPageTable, DecodesEachPageToTheConfiguredFileByteForByte) {
    LocalPageTable table = fwh::config::make_local_page_table();
    for (std::string name : {"titlebar.html", "index.html", "filigree-router.js"}) {
        auto decoded = table.find_page("/" + name);
        ASSERT_TRUE(decoded) << name;
        EXPECT_EQ(*decoded, configured_page(name)) << name;
    }
}

TEST(LocalPageTable, ScriptHashIsTheSha256OfTheDecodedScript) {
    // sodium_init returns 0 on first use and 1 if it was already initialised; only a negative
    // value means failure.
    ASSERT_GE(sodium_init(), 0);
    LocalPageTable table = fwh::config::make_local_page_table();
    auto script = table.find_page("/filigree-router.js");
    ASSERT_TRUE(script);
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, script->data(), script->size());
    char base64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(base64, sizeof base64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);

    ASSERT_EQ(table.script_hashes().size(), 1u);
    const fwh::shell::CspHash& hash = table.script_hashes()[0];
    EXPECT_EQ(hash.kind, fwh::shell::CspHashKind::Script);
    EXPECT_EQ(hash.source, "'sha256-" + std::string(base64) + "'");
    // 53 is 8 for the opening quote and the sha256- prefix, 44 base64 characters for the 32 digest
    // bytes, and 1 for the closing quote.
    EXPECT_EQ(hash.source.size(), 53u);

    // Every page gets the script hashes, and no page has hashes of its own.
    for (std::string_view key : {"/index.html", "/titlebar.html", "/nothing"}) {
        // Even the unknown key /nothing gets the script hash, so the hashes do not depend on the
        // page existing.
        auto hashes = table.csp_hashes_for(key);
        ASSERT_EQ(hashes.size(), 1u);
        EXPECT_EQ(hashes[0].source, hash.source);
    }
}

TEST(LocalPageTable, LooksKeysUpExactly) {
    LocalPageTable table = fwh::config::make_local_page_table();
    // Lookup is an exact byte match: no case folding, no added or trimmed characters, and neither
    // the empty key nor the root maps to the index page.
    for (std::string_view key : {"/Index.html", "index.html", "/index.html ", "/index.htm", "", "/"})
        EXPECT_FALSE(table.find_page(key)) << '"' << key << '"';
}

TEST(LocalPageTable, EveryLookupDecodesIntoItsOwnBuffer) {
    LocalPageTable table = fwh::config::make_local_page_table();
    auto first = table.find_page("/index.html");
    auto second = table.find_page("/index.html");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, *second);
    // The two results have different data pointers, so each call decodes afresh into a buffer
    // owned by its result and no result aliases another.
    EXPECT_NE(first->data(), second->data());
}

TEST(LocalPageTable, ABodyThatIsNotOneBrotliStreamIsAMiss) {
    const std::vector<std::uint8_t> valid = compress("<p>hello</p>");
    std::vector<std::uint8_t> truncated(valid.begin(), valid.end() - 1);
    std::vector<std::uint8_t> trailing = valid;
    trailing.push_back(0x00);
    const std::vector<std::uint8_t> garbage = {0xff, 0xff, 0xff, 0xff};
    const std::vector<std::uint8_t> empty;

    // A body must be exactly one complete brotli stream. A stream cut short, one with an extra
    // byte after it, bytes that are not brotli at all and an empty body all make find_page return
    // nothing rather than partial output.
    const EmbeddedPage pages[] = {
        {"/valid.html", valid},     {"/truncated.html", truncated}, {"/trailing.html", trailing},
        {"/garbage.html", garbage}, {"/empty.html", empty},
    };
    LocalPageTable table(pages, {});
    auto decoded = table.find_page("/valid.html");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(text_of(*decoded), "<p>hello</p>");
    for (std::string_view key : {"/truncated.html", "/trailing.html", "/garbage.html", "/empty.html"})
        EXPECT_FALSE(table.find_page(key)) << key;
}

TEST(LocalPageTable, DecodesPagesManyTimesLargerThanTheirStream) {
    // 2 MiB of one letter compresses to a few bytes, so the buffer must grow
    // many times over.
    const std::string large(2 * 1024 * 1024, 'a');
    const std::vector<std::uint8_t> stream = compress(large);
    // Under 64 bytes for 2 MiB is a ratio of more than 32768 to 1, so an output buffer sized from
    // the input alone would fall far short.
    ASSERT_LT(stream.size(), 64u);
    const EmbeddedPage pages[] = {{"/large.html", stream}};
    LocalPageTable table(pages, {});
    auto decoded = table.find_page("/large.html");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size(), large.size());
    EXPECT_EQ(text_of(*decoded), large);
}

}  // namespace
