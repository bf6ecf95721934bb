/*
 * Backs the updater tests with scratch folders under the system temporary folder, binary
 * whole-file reads and writes, and base64 from libsodium. A ScratchFolder owns its folder for its
 * lifetime and its destructor removes it, ignoring errors, so a folder that cannot be removed
 * never throws from cleanup. The random constructor needs sodium_init to succeed before any random
 * bytes are drawn.
 */
#include "test_support.h"

#include <sodium.h>

#include <array>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fwh::updater::testing {

ScratchFolder::ScratchFolder() {
    // A random name that create_directory takes only while it is new.
    if (sodium_init() < 0) throw std::runtime_error("no random source");
    // Up to 16 tries; create_directory returns false when the name already exists, so a clash
    // draws a new name instead of sharing a folder.
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::array<unsigned char, 6> random;
        randombytes_buf(random.data(), random.size());
        // sodium_bin2hex needs room for two digits per byte plus a NUL: 6 bytes give 12 digits, 13
        // chars.
        std::array<char, 13> hex;
        sodium_bin2hex(hex.data(), hex.size(), random.data(), random.size());
        path_ = std::filesystem::temp_directory_path() / ("fwh-updater-test-" + std::string(hex.data()));
        if (std::filesystem::create_directory(path_)) return;
    }
    throw std::runtime_error("no new scratch folder");
}

ScratchFolder::ScratchFolder(const std::string& name)
    : path_(std::filesystem::temp_directory_path() / ("fwh-updater-test-" + name)) {
    // Unlike the random constructor this one reuses its name, so leftovers from an earlier run are
    // removed first.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    // A file that cannot be opened yields no characters, so a missing file reads as an empty
    // string.
    out << in.rdbuf();
    return out.str();
}

std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
    std::string text = read_text(path);
    return {text.begin(), text.end()};
}

void write_text(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string base64(const std::string& bytes) {
    // The encoded length counts a terminating NUL: 3 bytes give 4 characters plus 1, so the string
    // is 5 long until the resize below.
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

}  // namespace fwh::updater::testing
