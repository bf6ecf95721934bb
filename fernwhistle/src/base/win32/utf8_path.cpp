// Windows paths are UTF-16: convert explicitly, never through the ANSI code page.
#include "base/utf8_path.h"

#include "base/win32/wide_text.h"

namespace fwh::text {

std::filesystem::path path_from_utf8(std::string_view utf8) { return std::filesystem::path(win32::to_wide(utf8)); }

std::string utf8_of(const std::filesystem::path& path) { return win32::to_utf8(path.native()); }

}  // namespace fwh::text
