// Fuzzes the minisign signature reader. The input is the text of a signature
// file; it reaches the reader both base64-encoded, as manifests carry it, and
// as it is.
#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "updater/updater.h"

namespace {

// The public key of the seed signatures in corpus/signature (its secret key
// was thrown away).
constexpr std::string_view PUBKEY =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNjc0QzVBNjdFNzgwM0VGRgpSV1QvUG9EbloxcE1aMG9oM0I4M0Q5TkErTD"
    "FJNVNGMG9Qb0RndlJRK3ZkVHN4dEFCaFh6K3h4Ngo";
constexpr std::string_view PACKAGE = "MZ fuzz package\n";

std::string encode(std::string_view bytes) {
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.pop_back();
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (sodium_init() < 0) std::abort();
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::span<const std::uint8_t> package(reinterpret_cast<const std::uint8_t*>(PACKAGE.data()), PACKAGE.size());
    (void)fwh::updater::verify_signature(PUBKEY, encode(text), package, "0.5.0");
    (void)fwh::updater::verify_signature(PUBKEY, text, package, "0.5.0", true);
    (void)fwh::updater::verify_signature(encode(text), encode(text), package, "0.5.0");
    return 0;
}
