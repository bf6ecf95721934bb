// Serving the local pages on the shell's local origin: lookup, fallbacks,
// content types and headers.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "unit/page_fixtures.h"
#include "config/local_page_table.h"
#include "window_shell/local_pages.h"
#include "window_shell/window_shell.h"

namespace {

using fwh::config::EmbeddedPage;
using fwh::config::LocalPageTable;
using fwh::shell::LocalResponse;
using fwh::shell::serve_local_request;

// The shell's local origin as a string, used both as the request prefix and as the expected
// Access-Control-Allow-Origin value.
const std::string ORIGIN(fwh::shell::LOCAL_ORIGIN);

using fwh::testing::compress;
using fwh::testing::configured_page;
using fwh::testing::text_of;

// Returns the value of the first header whose name matches exactly, comparing case-sensitively, or
// nothing.
std::optional<std::string> header(const LocalResponse& response, std::string_view name) {
    for (const auto& [key, value] : response.headers)
        if (key == name) return value;
    return std::nullopt;
}

struct ServingCase {
    std::string request;
    std::string page;  // configured file expected as the body
    std::string content_type;
};

// Lets gtest print a failing case as its request string instead of raw bytes.
void PrintTo(const ServingCase& c, std::ostream* out) { *out << '"' << c.request << '"'; }

class ServingTheProgramsPages : public testing::TestWithParam<ServingCase> {};

// Each case sends one request to the built table and expects status 200, the named page's bytes
// and its content type.
TEST_P(ServingTheProgramsPages, AnswersThePageWithItsTypeAndNoPolicy) {
    const ServingCase& c = GetParam();
    LocalPageTable table = fwh::config::make_local_page_table();
    LocalResponse response = serve_local_request(table, ORIGIN, c.request);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.content_type, c.content_type);
    EXPECT_EQ(response.body, configured_page(c.page));
    EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), ORIGIN);
    // Only the one header of the shell's own; in particular no content-security policy.
    EXPECT_EQ(response.headers.size(), 1u);
    EXPECT_FALSE(header(response, "Content-Security-Policy"));
}

// The cases show how a request becomes a key. Query and fragment are dropped and percent escapes
// are decoded before lookup, the bare origin or / means the index page, and a trailing slash is
// dropped. A name with no extension is tried with .html added, and a .js page is served as
// text/javascript.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, ServingTheProgramsPages,
    testing::Values(ServingCase{ORIGIN, "index.html", "text/html"},
                    ServingCase{ORIGIN + "/", "index.html", "text/html"},
                    ServingCase{ORIGIN + "?x=1", "index.html", "text/html"},
                    ServingCase{ORIGIN + "/index.html", "index.html", "text/html"},
                    ServingCase{ORIGIN + "/index", "index.html", "text/html"},
                    ServingCase{ORIGIN + "/titlebar.html", "titlebar.html", "text/html"},
                    ServingCase{ORIGIN + "/titlebar", "titlebar.html", "text/html"},
                    ServingCase{ORIGIN + "/titlebar.html/", "titlebar.html", "text/html"},
                    ServingCase{ORIGIN + "/index.html?t=1#x", "index.html", "text/html"},
                    ServingCase{ORIGIN + "/titlebar.html#top?x", "titlebar.html", "text/html"},
                    ServingCase{ORIGIN + "/%69ndex.html", "index.html", "text/html"},
                    ServingCase{ORIGIN + "/%74itlebar%2Ehtml", "titlebar.html", "text/html"},
                    ServingCase{ORIGIN + "/filigree-router.js", "filigree-router.js", "text/javascript"},
                    ServingCase{ORIGIN + "/filigree-router.js?v=2", "filigree-router.js", "text/javascript"},
                    // No page answers: the first screen, as HTML, whatever was asked for.
                    ServingCase{ORIGIN + "/favicon.ico", "index.html", "text/html"},
                    ServingCase{ORIGIN + "/filigree-router", "index.html", "text/html"},
                    ServingCase{ORIGIN + "/Titlebar.html", "index.html", "text/html"},
                    ServingCase{ORIGIN + "/sub/dir/", "index.html", "text/html"},
                    ServingCase{ORIGIN + "/%FF%FE", "index.html", "text/html"},
                    // Another origin (or one that merely shares the scheme) is never
                    // looked up by its path.
                    ServingCase{"https://app.fernwhistle.example/titlebar.html", "index.html", "text/html"},
                    ServingCase{"fernwhistle://other.localhost/titlebar.html", "index.html", "text/html"},
                    ServingCase{"", "index.html", "text/html"}));

// A table of our own shows the fallbacks the program's three pages cannot.
class ServingAFixtureTable : public testing::Test {
protected:
    // The fixture compresses each body once per test. broken is not a brotli stream, so its key
    // exists but never decodes.
    std::vector<std::uint8_t> docs_index = compress("docs index");
    std::vector<std::uint8_t> about = compress("about");
    std::vector<std::uint8_t> unicode = compress("unicode");
    std::vector<std::uint8_t> broken = {0xff, 0xff, 0xff};
    std::vector<std::uint8_t> broken_fallback = compress("fallback of broken");
    std::vector<EmbeddedPage> pages = {
        {"/docs/index.html", docs_index},
        {"/about.html", about},
        // The key of "%FF" after decoding: U+FFFD.
        {"/caf\xEF\xBF\xBD.html", unicode},
        {"/broken", broken},
        {"/broken.html", broken_fallback},
    };
    LocalPageTable table{pages, {}};

    // Builds a full request on the local origin from a path, so each test only states the path.
    LocalResponse serve(std::string_view path) {
        return serve_local_request(table, ORIGIN, ORIGIN + std::string(path));
    }
};

// /docs has no page of its own and no /docs.html, so lookup moves on to /docs/index.html, while
// /about finds /about.html.
TEST_F(ServingAFixtureTable, TriesTheFolderIndexAfterTheHtmlName) {
    LocalResponse response = serve("/docs");
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(text_of(response.body), "docs index");
    EXPECT_EQ(response.content_type, "text/html");
    EXPECT_EQ(text_of(serve("/docs/").body), "docs index");
    EXPECT_EQ(text_of(serve("/about").body), "about");
}

TEST_F(ServingAFixtureTable, InvalidUtf8InThePathBecomesReplacementCharacters) {
    LocalResponse response = serve("/caf%FF.html");
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(text_of(response.body), "unicode");
    // A truncated two-byte sequence is one ill-formed part, hence one U+FFFD.
    EXPECT_EQ(text_of(serve("/caf%C3.html").body), "unicode");
}

// /broken exists but its body does not decode; that counts as a miss, not an error, and serving
// goes on to /broken.html.
TEST_F(ServingAFixtureTable, ABodyThatDoesNotDecodeFallsToTheNextCandidate) {
    LocalResponse response = serve("/broken");
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(text_of(response.body), "fallback of broken");
}

TEST_F(ServingAFixtureTable, NothingAnsweringIsAnErrorWithTheSameOriginHeader) {
    // This table has no "/index.html", so the last fallback misses too.
    LocalResponse response = serve("/missing");
    // A failure is status 500 with a non-empty body, and it keeps the same origin header that
    // successful answers carry.
    EXPECT_EQ(response.status, 500);
    EXPECT_FALSE(response.body.empty());
    EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), ORIGIN);
    EXPECT_FALSE(header(response, "Content-Security-Policy"));
}

}  // namespace
