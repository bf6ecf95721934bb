#pragma once
// The build machine's tools for the updater tests: minisign makes real keys
// and signatures. Linux only.
#include <filesystem>
#include <string>
#include <vector>

namespace fwh::updater::testing {

// Runs a program with arguments (no shell, output discarded); its exit
// status, or -1 when it could not run or was killed.
int run_tool(const std::vector<std::string>& arguments);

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
