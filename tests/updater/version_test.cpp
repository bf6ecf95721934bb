// Version texts and the release order.
#include <gtest/gtest.h>

#include "base/version.h"

namespace fwh {
namespace {

// One input with its expected canonical text; every accepted case here prints back exactly as
// written.
struct ParseCase {
    const char* text;
    const char* canonical;  // null: the text is refused
};

// Accepted: three numeric parts without leading zeros, non-empty dot-separated pre-release and
// build parts of letters, digits and hyphens, and numbers up to 2^64-1. Refused: blanks, a v
// prefix, a sign, and a number one past that limit.
TEST(Version, ParsesStrictSemanticVersions) {
    const ParseCase cases[] = {
        {"0.4.0", "0.4.0"},
        {"1.2.3-alpha.1+build.5", "1.2.3-alpha.1+build.5"},
        {"1.0.0-x-y-z.--", "1.0.0-x-y-z.--"},
        {"1.0.0+001", "1.0.0+001"},  // build metadata may have leading zeros
        {"18446744073709551615.0.0", "18446744073709551615.0.0"},
        {"", nullptr},
        {"1", nullptr},
        {"1.2", nullptr},
        {"1.2.3.4", nullptr},
        {"01.2.3", nullptr},
        {"1.02.3", nullptr},
        {"1.2.03", nullptr},
        {"1.2.3-01", nullptr},  // numeric pre-release with a leading zero
        {"1.2.3-", nullptr},
        {"1.2.3+", nullptr},
        {"1.2.3-a..b", nullptr},
        {"1.2.3+a+b", nullptr},
        {"1.2.3-a_b", nullptr},
        {" 1.2.3", nullptr},
        {"1.2.3 ", nullptr},
        {"v1.2.3", nullptr},
        {"-1.2.3", nullptr},
        {"+1.2.3", nullptr},
        {"18446744073709551616.0.0", nullptr},  // beyond 64 bits
    };
    for (const ParseCase& c : cases) {
        auto parsed = parse_version(c.text);
        // ASSERT_TRUE stops at the first accepted case that fails, since text() below needs a
        // value.
        if (c.canonical) {
            ASSERT_TRUE(parsed) << c.text << ": " << parsed.error().message;
            EXPECT_EQ(parsed->text(), c.canonical);
        } else {
            // gtest builds the message only on failure, that is when parsed holds a value, so
            // parsed->text() is never called on an error.
            EXPECT_FALSE(parsed) << c.text << " parsed as " << parsed->text();
        }
    }
}

TEST(Version, ReleaseVersionsDropAnyNumberOfLeadingV) {
    // Only lowercase v's are stripped, as many as lead; what follows must still be a full version.
    EXPECT_EQ(parse_release_version("v0.5.0")->text(), "0.5.0");
    EXPECT_EQ(parse_release_version("vvv0.5.0+1")->text(), "0.5.0+1");
    EXPECT_FALSE(parse_release_version("V0.5.0"));
    EXPECT_FALSE(parse_release_version("vvv"));
    EXPECT_FALSE(parse_release_version("v 0.5.0"));
}

// Each row is strictly lower than the next.
TEST(Version, ReleaseOrder) {
    // Read down, the list shows that pre-releases sort below their release, numeric identifiers
    // compare by value (2 < 10) and sort below alphanumeric ones, longer identifier lists win
    // ties, and build metadata takes part in the order, so 0.4.0 and 0.4.0+1 are never equal.
    const char* ascending[] = {
        "0.3.9",
        "0.4.0-1",
        "0.4.0-1.2",
        "0.4.0-2",
        "0.4.0-10",
        "0.4.0-alpha",
        "0.4.0-alpha.1",
        "0.4.0-alpha.beta",
        "0.4.0-beta",
        "0.4.0-beta.2",
        "0.4.0-beta.11",
        "0.4.0-rc.1",
        "0.4.0",
        "0.4.0+1",
        "0.4.0+01",  // equal value, more leading zeros ranks higher
        "0.4.0+2",
        "0.4.0+10",
        "0.4.0+10.0",
        "0.4.0+A",
        "0.4.0+a",
        "0.4.0+b",
        "0.4.1",
        "0.10.0",
        "1.0.0-0",
        "1.0.0",
        "2.0.0",
        "10.0.0",
        "18446744073709551615.0.0",
    };
    // Every pair i < j is checked in both directions: the 28 rows give 378 pairs.
    for (std::size_t i = 0; i < std::size(ascending); ++i) {
        auto a = parse_version(ascending[i]);
        ASSERT_TRUE(a) << ascending[i];
        // Comparing a version with itself must give strong_ordering::equal, not merely equivalent.
        EXPECT_EQ(*a <=> *a, std::strong_ordering::equal) << ascending[i];
        for (std::size_t j = i + 1; j < std::size(ascending); ++j) {
            auto b = parse_version(ascending[j]);
            ASSERT_TRUE(b) << ascending[j];
            EXPECT_LT(*a, *b) << ascending[i] << " < " << ascending[j];
            EXPECT_GT(*b, *a) << ascending[j] << " > " << ascending[i];
        }
    }
}

// Both numbers exceed 64 bits; as text the string of nines would sort first, by value it is lower,
// and the build case shows leading zeros do not change that.
TEST(Version, HugeNumericIdentifiersCompareByValue) {
    auto small = parse_version("1.0.0-99999999999999999999999");
    auto large = parse_version("1.0.0-100000000000000000000000");
    ASSERT_TRUE(small && large);
    EXPECT_LT(*small, *large);
    auto build_small = parse_version("1.0.0+0099999999999999999999999");
    auto build_large = parse_version("1.0.0+100000000000000000000000");
    ASSERT_TRUE(build_small && build_large);
    EXPECT_LT(*build_small, *build_large);
}

}  // namespace
}  // namespace fwh
