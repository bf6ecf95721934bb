// What the updater does in its own way on Windows.
#include <sodium.h>

#include <array>

#include "base/utf8_path.h"
#include "updater/updater.h"

namespace fwh::updater {

// The program is packaged as an executable installer.
std::vector<std::string> platform_keys() { return platform_keys_for("windows", build_architecture(), "nsis"); }

Result<std::filesystem::path> make_install_folder() {
    // The user's own temporary folder, which other users cannot enter.
    std::error_code error;
    std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) return fail("no temporary folder: " + error.message());
    // A fresh random name; create_directory refuses one that exists already.
    if (sodium_init() < 0) return fail("no random source for the temporary folder");
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::array<unsigned char, 8> random;
        randombytes_buf(random.data(), random.size());
        std::array<char, 17> hex;
        sodium_bin2hex(hex.data(), hex.size(), random.data(), random.size());
        std::filesystem::path folder = base / ("fernwhistle-update-" + std::string(hex.data()));
        if (std::filesystem::create_directory(folder, error)) return folder;
        if (error) return fail("could not create a temporary folder: " + error.message());
    }
    return fail("could not create a temporary folder");
}

}  // namespace fwh::updater
