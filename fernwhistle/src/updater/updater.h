#pragma once
// The updater: finds a newer release in the service's manifest, downloads its
// package, verifies its minisign signature and starts its installer. Nothing
// here needs the window shell; the plugin that ties it to the shell is in
// plugin.h.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "updater/http.h"
#include "base/version.h"

namespace fwh::updater {

// The "updater" section of the configuration.
struct Settings {
    std::vector<std::string> endpoints;
    std::string pubkey;                            // base64 of a minisign public-key file
    std::string install_mode = "passive";          // "basicUi", "quiet" or "passive"
    std::vector<std::string> installer_arguments;  // "windows" / "installerArgs"
    bool dangerous_insecure_transport = false;
    bool dangerous_accept_invalid_certs = false;
    bool dangerous_accept_invalid_hostnames = false;
    bool require_signed_version = false;
    bool allow_downgrades = false;
};

// Refuses a section without "pubkey", and an endpoint that is not https while
// "dangerousInsecureTransportProtocol" is off.
Result<Settings> read_settings(const nlohmann::json& section);

// This build's platform keys, tried in order.
std::vector<std::string> platform_keys();
// The processor architecture of this build, as the platform keys name it.
std::string_view build_architecture();
// The keys for an operating system, architecture and package kind: with a
// kind "os-arch-kind" then "os-arch", without one "os-arch" only.
std::vector<std::string> platform_keys_for(std::string_view os, std::string_view arch,
                                           std::optional<std::string_view> package_kind);

struct AvailableUpdate {
    std::string version;  // canonical text
    std::string download_url;
    std::string signature;
    std::optional<std::string> pub_date;
    std::optional<std::string> notes;
    Settings settings;
    std::vector<std::string> start_arguments;  // the program's path first
    std::function<void()> before_exit;
    http::ClientOptions client;
};

struct Updater {
    Settings settings;
    Version current;
    std::string product_name;
    std::vector<std::string> start_arguments;  // the program's path first
    std::function<void()> before_exit;
    std::vector<std::string> platform_keys;
    http::ClientOptions client;  // the system's trust store; tests name a CA file
};

// Asks the endpoints: a newer release for this platform, nothing (no newer
// release, or 204), or an error. Blocks the calling thread on the network.
Result<std::optional<AvailableUpdate>> find_release(const Updater& updater);

// Blocks the calling thread on the network; the whole package is kept in memory.
Result<std::vector<std::uint8_t>> download_package(const AvailableUpdate& update);
Result<> verify_package_signature(const AvailableUpdate& update, std::span<const std::uint8_t> package);
// Writes the installer out, runs the before-exit hook and starts it; on a
// start the process ends with exit code 0 and this never returns.
Result<> start_installer(const AvailableUpdate& update, std::span<const std::uint8_t> package);

// ---- pure parts, for tests and fuzzing ----------------------------------------

// The largest manifest body read; a bigger one is an error.
inline constexpr std::size_t MAX_MANIFEST_BYTES = 4 * 1024 * 1024;

struct Release {
    Version version;
    std::string download_url;
    std::string signature;
    std::optional<std::string> pub_date;
    std::optional<std::string> notes;
};

// Reads a manifest body for the given platform keys: the release it names, or
// an error (invalid JSON, invalid manifest, no entry for these keys).
Result<Release> read_manifest(std::string_view body, std::span<const std::string> keys);

// True for an RFC 3339 date-time with a time-zone offset ("Z" or +hh:mm).
bool is_rfc3339_date_time(std::string_view text);

// Verifies a minisign signature text (base64 of the signature file) of the
// package with the public key (base64 of the public-key file). A trusted
// comment field "version:" must name release_version; without one the
// signature is accepted unless require_signed_version.
Result<> verify_signature(std::string_view pubkey_base64, std::string_view signature_base64,
                          std::span<const std::uint8_t> package, std::string_view release_version,
                          bool require_signed_version = false);

enum class PackageKind { Zip, Executable, Msi };
Result<PackageKind> package_kind(std::span<const std::uint8_t> package);

// A new folder of this user's own under the system's temporary folder.
Result<std::filesystem::path> make_install_folder();

struct ExtractedInstaller {
    PackageKind kind;  // Executable or Msi
    std::filesystem::path path;
};

// Extracts the first entry (archive order) whose extension is "exe" or "msi"
// into folder, under the entry's base name only.
Result<ExtractedInstaller> extract_installer(std::span<const std::uint8_t> zip_archive,
                                             const std::filesystem::path& folder);

// Writes the package into folder as the installer to start: the package itself
// for an executable or MSI package, the extracted entry of a zip archive.
Result<ExtractedInstaller> write_installer(std::span<const std::uint8_t> package, const std::filesystem::path& folder);

struct InstallerCommand {
    std::string program;
    std::string parameters;  // joined with single blanks
};

// kind is Executable or Msi (a zip's extracted entry). start_arguments are
// the program's arguments without its own path; system_folder is the folder
// of the system's own programs, where msiexec.exe lives (used for Msi only).
// Paths are UTF-8.
InstallerCommand installer_command(PackageKind kind, const std::string& installer_path, const Settings& settings,
                                   std::span<const std::string> start_arguments, const std::string& system_folder);

}  // namespace fwh::updater
