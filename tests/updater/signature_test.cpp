// minisign signatures made by the real minisign tool.
#include <gtest/gtest.h>
#include <sodium.h>

#include "updater/updater.h"
#include "test_support.h"
#include "tools.h"

namespace fwh::updater {
namespace {

using testing::base64;
using testing::read_text;
using testing::ScratchFolder;

// Two keys are made with the real minisign tool: "ours" is the trusted pubkey, and "other" exists
// only to sign with a key that must be refused. The package is kept both on disk for the tool to
// sign and in memory for verification, so both use the same bytes.
class Signatures : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // libsodium's base64 decoding below needs sodium_init to have succeeded; it returns a
        // negative value on failure.
        ASSERT_GE(sodium_init(), 0);
        scratch = new ScratchFolder();
        pubkey = testing::make_minisign_key(scratch->path(), "ours");
        testing::make_minisign_key(scratch->path(), "other");
        package = {0x4D, 0x5A, 0x90, 0x00, 'i', 'n', 's', 't', 'a', 'l', 'l', 'e', 'r'};
        testing::write_bytes(*scratch / "package.exe", package);
    }
    static void TearDownTestSuite() { delete scratch; }

    // The manifest's form of a signature: base64 of the signature file.
    static std::string sign(const std::string& trusted_comment, bool legacy = false, const char* key = "ours") {
        return testing::minisign_signature(scratch->path(), key, *scratch / "package.exe", trusted_comment, legacy);
    }

    static std::string signature_file_text(const std::string& signature) {
        // The buffer is sized to the encoded length, which is always enough because decoding only
        // shrinks the data. It is then cut down to the decoded length.
        std::string decoded(signature.size(), '\0');
        std::size_t length = 0;
        EXPECT_EQ(sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()), decoded.size(), signature.data(),
                                    signature.size(), nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL),
                  0);
        decoded.resize(length);
        return decoded;
    }

    // The two algorithm bytes of a signature: "ED" prehashed, "Ed" legacy.
    static std::string algorithm_of(const std::string& signature) {
        std::string text = signature_file_text(signature);
        // The second line of the signature file is the base64 blob whose first two decoded bytes
        // name the algorithm.
        std::size_t start = text.find('\n') + 1;
        std::string line = text.substr(start, text.find('\n', start) - start);
        std::string raw(line.size(), '\0');
        std::size_t length = 0;
        sodium_base642bin(reinterpret_cast<unsigned char*>(raw.data()), raw.size(), line.data(), line.size(), nullptr,
                          &length, nullptr, sodium_base64_VARIANT_ORIGINAL);
        return raw.substr(0, 2);
    }

    static Result<> verify(const std::string& signature, std::string_view release = "0.5.0",
                           bool require_signed_version = false) {
        return verify_signature(pubkey, signature, package, release, require_signed_version);
    }

    static inline ScratchFolder* scratch = nullptr;
    static inline std::string pubkey;
    static inline std::vector<std::uint8_t> package;
};

TEST_F(Signatures, PrehashedAndLegacySignaturesVerify) {
    std::string prehashed = sign("");
    // The algorithm is checked before verifying, so each verification path is known to be
    // exercised.
    ASSERT_EQ(algorithm_of(prehashed), "ED");
    auto verified = verify(prehashed);
    EXPECT_TRUE(verified) << verified.error().message;
    std::string legacy = sign("", /*legacy=*/true);
    ASSERT_EQ(algorithm_of(legacy), "Ed");
    verified = verify(legacy);
    EXPECT_TRUE(verified) << verified.error().message;
}

TEST_F(Signatures, AnotherKeyIsRefused) {
    auto verified = verify(sign("", false, "other"));
    ASSERT_FALSE(verified);
    // A signature from another key must be refused with a message that says so, not with a generic
    // failure.
    EXPECT_NE(verified.error().message.find("another key"), std::string::npos);
}

TEST_F(Signatures, TheSignedVersionMustNameTheRelease) {
    struct Case {
        const char* trusted_comment;
        const char* release;
        bool accepted;
    };
    // Trusted-comment fields are tab-separated, and only a field starting exactly with "version:"
    // counts. Its value must name the release exactly, apart from a leading v: "0.5.0+01" does not
    // match "0.5.0+1", and a space after the colon fails. A comment with no version field is
    // accepted unless one is required.
    const Case cases[] = {
        {"version:0.5.0\tfile:package.exe", "0.5.0", true},
        {"version:v0.5.0", "0.5.0", true},
        {"timestamp:1700000000\tversion:0.5.0\thashed", "0.5.0", true},
        {"version:0.5.0\tversion:0.6.0", "0.5.0", true},      // the first field decides
        {"xversion:0.6.0\tfile:package.exe", "0.5.0", true},  // no field begins with "version:"
        {"timestamp:1700000000\tfile:package.exe", "0.5.0", true},
        {"version:0.6.0", "0.5.0", false},
        {"version:0.5.0+1", "0.5.0", false},
        {"version:0.5.0+01", "0.5.0+1", false},
        {"version:0.5.0-rc.1", "0.5.0", false},
        {"version: 0.5.0", "0.5.0", false},
        {"version:", "0.5.0", false},
        {"version:0.5", "0.5.0", false},
        {"timestamp:1\tversion:0.4.9", "0.5.0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trusted_comment);
        auto verified = verify(sign(c.trusted_comment), c.release);
        EXPECT_EQ(verified.has_value(), c.accepted) << (verified ? "" : verified.error().message);
    }
}

TEST_F(Signatures, ASignedVersionCanBeRequired) {
    EXPECT_FALSE(verify(sign("timestamp:1700000000\tfile:package.exe"), "0.5.0", true));
    EXPECT_TRUE(verify(sign("version:0.5.0"), "0.5.0", true));

    // verify_package_signature takes the pubkey, signature, version and require_signed_version
    // from the update itself.
    AvailableUpdate update;
    update.version = "0.5.0";
    update.settings.pubkey = pubkey;
    update.signature = sign("file:package.exe");
    EXPECT_TRUE(verify_package_signature(update, package));
    update.settings.require_signed_version = true;
    EXPECT_FALSE(verify_package_signature(update, package));
}

TEST_F(Signatures, AnyFlippedByteFails) {
    for (bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "legacy" : "prehashed");
        std::string signature = sign("version:0.5.0", legacy);
        ASSERT_TRUE(verify(signature));

        std::vector<std::uint8_t> changed = package;
        // Flipping the lowest bit of the last package byte must break the signature.
        changed.back() ^= 0x01;
        EXPECT_FALSE(verify_signature(pubkey, signature, changed, "0.5.0"));

        std::string text = signature_file_text(signature);
        std::vector<std::string> lines;
        for (std::size_t start = 0; start < text.size();) {
            std::size_t end = text.find('\n', start);
            lines.push_back(text.substr(start, end - start));
            start = end == std::string::npos ? text.size() : end + 1;
        }
        // The file has four lines: untrusted comment, signature, trusted comment and global
        // signature. The trailing newline ends the loop without adding an empty fifth entry.
        ASSERT_EQ(lines.size(), 4u);
        auto with_line = [&](std::size_t index, std::string line) {
            auto copy = lines;
            copy[index] = std::move(line);
            return base64(copy[0] + "\n" + copy[1] + "\n" + copy[2] + "\n" + copy[3] + "\n");
        };
        // Decodes the base64 line, flips the lowest bit of one byte and re-encodes it. In the
        // signature line, bytes 0-1 are the algorithm, bytes 2-9 the key id and the rest the
        // signature, which is why indexes 1, 5 and 40 are chosen.
        auto flip_base64_byte = [](const std::string& line, std::size_t index) {
            std::string raw(line.size(), '\0');
            std::size_t length = 0;
            sodium_base642bin(reinterpret_cast<unsigned char*>(raw.data()), raw.size(), line.data(), line.size(),
                              nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL);
            raw.resize(length);
            raw[index] = static_cast<char>(raw[index] ^ 0x01);
            return base64(raw);
        };
        // The rebuilt text itself still verifies.
        EXPECT_TRUE(verify(with_line(0, lines[0])));
        // No signature covers the untrusted comment, so replacing it must still verify.
        EXPECT_TRUE(verify(with_line(0, "untrusted comment: anything at all")));
        EXPECT_FALSE(verify(with_line(1, flip_base64_byte(lines[1], 40))));  // the signature
        EXPECT_FALSE(verify(with_line(1, flip_base64_byte(lines[1], 5))));   // the key id
        EXPECT_FALSE(verify(with_line(1, flip_base64_byte(lines[1], 1))));   // the algorithm
        // The global signature covers the trusted comment, so even a trailing space must fail.
        EXPECT_FALSE(verify(with_line(2, lines[2] + " ")));                  // the trusted comment
        EXPECT_FALSE(verify(with_line(3, flip_base64_byte(lines[3], 10))));  // the global signature
    }
}

TEST_F(Signatures, CarriageReturnsAndPaddingAreTolerated) {
    std::string text = signature_file_text(sign("version:0.5.0"));
    std::string crlf;
    // Turns every line ending into CRLF; verification must still pass.
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_TRUE(verify(base64(crlf)));
    // A fifth line, ignored, that makes the length need padding.
    std::string extra = text.size() % 3 == 0 ? "x" : "";
    std::string unpadded = base64(text + extra);
    ASSERT_EQ(unpadded.back(), '=');
    while (unpadded.back() == '=') unpadded.pop_back();
    EXPECT_TRUE(verify(unpadded));
}

TEST_F(Signatures, MalformedInputsAreErrors) {
    std::string good = sign("");
    std::string text = signature_file_text(good);
    // Searching back from size-2 skips the final newline and finds the one ending the third line,
    // so only the first three lines are kept.
    std::string first_three = text.substr(0, text.rfind('\n', text.size() - 2) + 1);
    // The cases are: a signature that is not base64; an empty signature; a signature with no
    // global-signature line; lines holding too few bytes; a misspelled "Trusted " prefix; an empty
    // key; and a key with a minisign public key's 42-byte length but whose algorithm bytes are not
    // "Ed".
    const std::pair<std::string, std::string> cases[] = {
        {pubkey, "not base64!"},
        {pubkey, ""},
        {pubkey, base64(first_three)},
        {pubkey, base64("untrusted comment: x\nAAAA\ntrusted comment: y\nAAAA\n")},
        {pubkey, base64(std::string(text).replace(text.find("\ntrusted comment: ") + 1, 8, "Trusted "))},
        {"", good},
        {"bm90IGEga2V5", good},  // "not a key"
        {base64("untrusted comment: k\n" + base64(std::string(42, 'x')) + "\n"), good},
    };
    for (const auto& [key, signature] : cases) {
        EXPECT_FALSE(verify_signature(key, signature, package, "0.5.0")) << key << " / " << signature;
    }
}

}  // namespace
}  // namespace fwh::updater
