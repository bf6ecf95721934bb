/*
 * Tables raw document titles against two functions. clean_title trims white space, including
 * Unicode spaces, and removes a trailing separator followed by the product name, with the product
 * name as the fallback. is_usable_title judges the untrimmed title. Near misses are kept whole: a
 * different letter case, trailing punctuation or a following word. Addresses, about:blank and the
 * empty title are unusable. A title of only spaces, or about:blank with a trailing space, still
 * counts as usable even though it cleans to the fallback.
 */
#include <gtest/gtest.h>

#include "window/titles.h"

namespace fwh {
namespace {

// clean is the expected result of clean_title, and usable_raw is the expected result of
// is_usable_title on the same untrimmed text.
struct TitleCase {
    std::string document_title;
    std::string clean;
    bool usable_raw;
};

TEST(Titles, CleanTitleDropsOneServiceSuffixAndFallsBackToTheProductName) {
    const TitleCase cases[] = {
        {"  Invoices | Fernwhistle  ", "Invoices", true},
        {"A | Fernwhistle| Fernwhistle", "A", true},
        {"A | Fernwhistle | Fernwhistle", "A | Fernwhistle", true},
        {"| Fernwhistle", "Fernwhistle", true},
        {"http://127.0.0.1/dashboard", "Fernwhistle", false},
        {"about:blank", "Fernwhistle", false},
        {"", "Fernwhistle", false},
        {"   ", "Fernwhistle", true},
        {"Invoices | Fernwhistle   ", "Invoices", true},
        {"Invoices | fernwhistle", "Invoices | fernwhistle", true},
        {"Invoices | Fernwhistle.", "Invoices | Fernwhistle.", true},
        {"A | Fernwhistle B", "A | Fernwhistle B", true},
        {"Fernwhistle | Fernwhistle", "Fernwhistle", true},
        {"\u00a0\u2003Rapport\u3000| Fernwhistle\u2029", "Rapport", true},
        {"About:blank", "About:blank", true},
        {"about:blank ", "Fernwhistle", true},
    };
    // Each case prints its raw title on failure, so a mismatch in either function names the row.
    for (const auto& c : cases) {
        EXPECT_EQ(clean_title(c.document_title), c.clean) << c.document_title;
        EXPECT_EQ(is_usable_title(c.document_title), c.usable_raw) << c.document_title;
    }
}

}  // namespace
}  // namespace fwh
