// What the updater does in its own way on Linux.
#include <stdlib.h>

#include "base/utf8_path.h"
#include "updater/updater.h"

namespace fwh::updater {

std::vector<std::string> platform_keys() { return platform_keys_for("linux", build_architecture(), std::nullopt); }

Result<std::filesystem::path> make_install_folder() {
    std::error_code error;
    std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) return fail("no temporary folder: " + error.message());
    // mkdtemp makes a folder that only this user can enter.
    std::string pattern = text::utf8_of(base / "fernwhistle-update-XXXXXX");
    if (!mkdtemp(pattern.data())) return fail("could not create a temporary folder in " + text::utf8_of(base));
    return text::path_from_utf8(pattern);
}

}  // namespace fwh::updater
