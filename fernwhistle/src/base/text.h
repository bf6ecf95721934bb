#pragma once
// Unicode text: bytes read as UTF-8, and white space as Unicode defines it.
#include <string>
#include <string_view>

namespace fwh::text {

// The bytes as UTF-8, each maximal ill-formed part (and each NUL) replaced by
// one U+FFFD, as the Encoding Standard's decoder does.
std::string valid_utf8(std::string_view bytes);

// Whether the bytes are UTF-8 throughout, with no NUL.
bool is_valid_utf8(std::string_view bytes);

// Without the characters of the Unicode White_Space property at either end.
std::string trim_white_space(std::string_view text);

}  // namespace fwh::text
