#pragma once
// Shared pieces of the updater tests: scratch folders, files, tools.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace fwh::updater::testing {

// A new folder under the system's temporary folder, removed at the end.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

std::string read_text(const std::filesystem::path& path);
std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path);
void write_text(const std::filesystem::path& path, const std::string& text);
void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// Runs a program with arguments (no shell, output discarded); its exit
// status, or -1 when it could not run or was killed.
int run_tool(const std::vector<std::string>& arguments);

// Standard base64 with padding, as minisign-based tooling writes it.
std::string base64(const std::string& bytes);

// A minisign key pair NAME.pub / NAME.key in folder, made without a password;
// answers the updater's "pubkey" setting for it (base64, no "=").
std::string make_minisign_key(const std::filesystem::path& folder, const std::string& name);

// Signs file with folder/NAME.key; answers the manifest's form of the
// signature (base64 of the signature file). legacy makes an "Ed" signature
// over the bytes, otherwise minisign's prehashed "ED".
std::string minisign_signature(const std::filesystem::path& folder, const std::string& key_name,
                               const std::filesystem::path& file, const std::string& trusted_comment = "",
                               bool legacy = false);

}  // namespace fwh::updater::testing
