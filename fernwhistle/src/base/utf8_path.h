#pragma once
// File-system paths to and from the program's UTF-8 texts. A path built
// straight from a narrow string is read in the system's ANSI code page on
// Windows (é arrives as Ã©), so every place where a path meets text goes
// through these.
#include <filesystem>
#include <string>
#include <string_view>

namespace fwh::text {

// The path that a UTF-8 text names.
std::filesystem::path path_from_utf8(std::string_view utf8);

// The path as UTF-8. Where paths are UTF-16 (Windows) an unpaired surrogate
// becomes U+FFFD; where they are bytes (Linux) the bytes come back as they are.
std::string utf8_of(const std::filesystem::path& path);

}  // namespace fwh::text
