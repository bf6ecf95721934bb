#pragma once
// Shared pieces of the updater tests: scratch folders, files, tools.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fwh::updater::testing {

// A new folder under the system's temporary folder, removed at the end.
class ScratchFolder {
public:
    ScratchFolder();
    // A folder of that name, emptied. A death test runs again in a new process
    // where the system has no fork (Windows); a fixed name lets both use it.
    explicit ScratchFolder(const std::string& name);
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

// Standard base64 with padding, as minisign-based tooling writes it.
std::string base64(const std::string& bytes);

// Sets (or, without a value, removes) a variable of this process's environment.
void set_environment(const std::string& name, const std::optional<std::string>& value);

}  // namespace fwh::updater::testing
