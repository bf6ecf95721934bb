// Real minisign signatures, verified by the updater as built for Windows with
// the libsodium built for it: the signature fuzzer's seeds, whose secret key
// was thrown away.
#include <sodium.h>

#include <gtest/gtest.h>

#include "base/win32/wide_text.h"
#include "support.h"
#include "updater/updater.h"

namespace {

constexpr std::string_view PUBKEY =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNjc0QzVBNjdFNzgwM0VGRgpSV1QvUG9EbloxcE1aMG9oM0I4M0Q5TkErTD"
    "FJNVNGMG9Qb0RndlJRK3ZkVHN4dEFCaFh6K3h4Ngo";
constexpr std::string_view PACKAGE = "MZ fuzz package\n";

// The manifest's form of a signature: base64 of the signature file.
std::string signature(const wchar_t* name) {
    std::string text = fwh::test::read_file(fwh::test::programs_folder() / L"fixtures" / L"signatures" / name);
    std::string out(sodium_base64_encoded_len(text.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.pop_back();
    return out;
}

TEST(Signatures, RealMinisignSignaturesVerify) {
    ASSERT_GE(sodium_init(), 0);
    std::vector<std::uint8_t> package(PACKAGE.begin(), PACKAGE.end());
    std::vector<std::uint8_t> changed = package;
    changed[3] ^= 0x01;
    for (const wchar_t* name : {L"prehashed.minisig", L"legacy.minisig"}) {
        SCOPED_TRACE(fwh::win32::to_utf8(name));
        std::string signed_package = signature(name);
        auto verified = fwh::updater::verify_signature(PUBKEY, signed_package, package, "0.5.0");
        EXPECT_TRUE(verified) << verified.error().message;
        EXPECT_FALSE(fwh::updater::verify_signature(PUBKEY, signed_package, changed, "0.5.0"));
    }
    // Signed for version 0.6.0.
    EXPECT_FALSE(fwh::updater::verify_signature(PUBKEY, signature(L"other-version.minisig"), package, "0.5.0"));
    EXPECT_TRUE(fwh::updater::verify_signature(PUBKEY, signature(L"other-version.minisig"), package, "0.6.0"));
}

}  // namespace
