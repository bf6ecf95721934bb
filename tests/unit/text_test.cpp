// UTF-8 repair and checking, shared by titles, file names, query values,
// local page addresses and launch messages.
#include <gtest/gtest.h>

#include <string>

#include "base/text.h"

namespace {

using fwh::text::is_valid_utf8;
using fwh::text::valid_utf8;

const std::string FFFD = "\xEF\xBF\xBD";

TEST(Text, EachMaximalIllFormedPartBecomesOneReplacement) {
    struct Case {
        std::string bytes;
        std::string valid;
    };
    const Case cases[] = {
        {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},  // well formed as it is
        {"a\xE2\x82"
         "b",
         "a" + FFFD + "b"},                               // a truncated sequence is one part
        {"\xE2\x82", FFFD},                               // also at the end
        {"\x80\x80", FFFD + FFFD},                        // stray continuation bytes
        {"\xC0\xAF", FFFD + FFFD},                        // an overlong form
        {"\xED\xA0\x80", FFFD + FFFD + FFFD},             // a surrogate
        {"\xF4\x90\x80\x80", FFFD + FFFD + FFFD + FFFD},  // above U+10FFFF
        {"\xFF", FFFD},
        {std::string("a\0b", 3), "a" + FFFD + "b"},  // NUL would end a C string
    };
    for (const auto& c : cases) {
        EXPECT_EQ(valid_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
        EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.valid) << testing::PrintToString(c.bytes);
    }
    EXPECT_TRUE(is_valid_utf8(""));
}

}  // namespace
