// Linux paths are bytes, and the program's texts are UTF-8 bytes too.
#include "base/utf8_path.h"

namespace fwh::text {

std::filesystem::path path_from_utf8(std::string_view utf8) { return std::filesystem::path(utf8); }

std::string utf8_of(const std::filesystem::path& path) { return path.native(); }

}  // namespace fwh::text
