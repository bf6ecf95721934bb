#pragma once
// UTF-8 <-> UTF-16 for the Windows calls, and the system's error texts.
#include <string>
#include <string_view>

namespace fwh::win32 {

// Invalid UTF-8 becomes U+FFFD.
std::wstring to_wide(std::string_view text);

// Unpaired surrogates become U+FFFD.
std::string to_utf8(std::wstring_view text);

// "<the system's text> (os error N)" for a Win32 error code.
std::string error_text(unsigned long code);

}  // namespace fwh::win32
