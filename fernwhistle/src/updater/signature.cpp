// minisign signatures of update packages.
#include <sodium.h>

#include <array>
#include <cstdlib>
#include <cstring>

#include "updater/updater.h"

namespace fwh::updater {

namespace {

// The third line of a signature file must begin with this text; the rest of that line is the
// trusted comment, which the global signature covers.
constexpr std::string_view TRUSTED_PREFIX = "trusted comment: ";
constexpr std::size_t KEY_ID_BYTES = 8;

// Decoded from the second line of the public-key file: an 8-byte key id followed by the 32-byte
// Ed25519 key.
struct PublicKey {
    std::array<std::uint8_t, KEY_ID_BYTES> key_id;
    std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> key;
};

struct Signature {
    bool prehashed;  // "ED": over the BLAKE2b-512 digest of the package
    std::array<std::uint8_t, KEY_ID_BYTES> key_id;
    std::array<std::uint8_t, crypto_sign_BYTES> signature;
    std::string trusted_comment;
    std::array<std::uint8_t, crypto_sign_BYTES> global_signature;
};

// Ends the process when libsodium cannot initialise, because no signature could be checked without
// it.
void init_sodium_once() {
    // sodium_init is safe to call from several threads and more than once.
    if (sodium_init() < 0) std::abort();
}

// Standard base64, with or without the "=" padding.
Result<std::string> decode_base64(std::string_view text) {
    while (!text.empty() && text.back() == '=') text.remove_suffix(1);
    // Sized from the unpadded length at 3 bytes per 4 characters, plus 3 for a partial group; for
    // example, 10 characters give a 9-byte buffer, of which 7 bytes are used.
    std::string out(text.size() / 4 * 3 + 3, '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    // Also requires the decoder to have consumed the whole text, so any characters after the point
    // where it stopped make the text invalid.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                          &length, &end, sodium_base64_VARIANT_ORIGINAL_NO_PADDING) != 0 ||
        end != text.data() + text.size())
        return fail("invalid base64");
    out.resize(length);
    return out;
}

// Lines split at "\n", each without a "\r" at its end.
std::vector<std::string_view> split_lines(std::string_view text) {
    // A final "\n" adds no empty last line and an empty text gives no lines, but empty lines in
    // between are kept: "a\n\nb" gives "a", "", "b".
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// The first line of the decoded key file is a comment and is not read; the second line must decode
// to exactly 42 bytes: two algorithm bytes, the key id and the key.
Result<PublicKey> read_public_key(std::string_view pubkey_base64) {
    auto text = decode_base64(pubkey_base64);
    if (!text) return fail("the updater's public key is not valid base64");
    auto lines = split_lines(*text);
    if (lines.size() < 2) return fail("the updater's public key has no key line");
    auto record = decode_base64(lines[1]);
    if (!record || record->size() != 2 + KEY_ID_BYTES + crypto_sign_PUBLICKEYBYTES)
        return fail("the updater's public key line is not a minisign key");
    // Accepts either "Ed" or "ED" as the key's algorithm bytes.
    if ((*record)[0] != 'E' || ((*record)[1] != 'd' && (*record)[1] != 'D'))
        return fail("the updater's public key is not an Ed25519 key");
    PublicKey key;
    std::memcpy(key.key_id.data(), record->data() + 2, KEY_ID_BYTES);
    std::memcpy(key.key.data(), record->data() + 2 + KEY_ID_BYTES, key.key.size());
    return key;
}

// Uses four lines: line one, a comment that is not read; line two, a 74-byte record of algorithm,
// key id and signature; line three, the trusted comment; and line four, the 64-byte global
// signature.
Result<Signature> read_signature(std::string_view signature_base64) {
    auto text = decode_base64(signature_base64);
    if (!text) return fail("the signature is not valid base64");
    auto lines = split_lines(*text);
    if (lines.size() < 4) return fail("the signature has fewer than four lines");
    auto record = decode_base64(lines[1]);
    if (!record || record->size() != 2 + KEY_ID_BYTES + crypto_sign_BYTES)
        return fail("the signature line is not a minisign signature");
    Signature signature;
    // Any algorithm bytes other than "Ed" or "ED" are refused.
    if ((*record)[0] == 'E' && (*record)[1] == 'd')
        signature.prehashed = false;
    else if ((*record)[0] == 'E' && (*record)[1] == 'D')
        signature.prehashed = true;
    else
        return fail("the signature uses an unknown algorithm");
    std::memcpy(signature.key_id.data(), record->data() + 2, KEY_ID_BYTES);
    std::memcpy(signature.signature.data(), record->data() + 2 + KEY_ID_BYTES, crypto_sign_BYTES);
    if (!lines[2].starts_with(TRUSTED_PREFIX)) return fail("the signature has no trusted comment");
    signature.trusted_comment = std::string(lines[2].substr(TRUSTED_PREFIX.size()));
    auto global = decode_base64(lines[3]);
    if (!global || global->size() != crypto_sign_BYTES) return fail("the signature's global signature is invalid");
    std::memcpy(signature.global_signature.data(), global->data(), crypto_sign_BYTES);
    return signature;
}

// The first tab-separated field of the trusted comment that begins with "version:".
std::optional<std::string_view> signed_version(std::string_view trusted_comment) {
    constexpr std::string_view prefix = "version:";
    // Scans the tab-separated fields in order; for "file:a.exe\tversion:1.2.3" it returns "1.2.3",
    // and a comment with no such field gives nullopt.
    for (;;) {
        std::size_t tab = trusted_comment.find('\t');
        std::string_view field = trusted_comment.substr(0, tab);
        if (field.starts_with(prefix)) return field.substr(prefix.size());
        if (tab == std::string_view::npos) return std::nullopt;
        trusted_comment.remove_prefix(tab + 1);
    }
}

// Compares parsed values only when both texts parse as release versions; otherwise the two texts
// must be identical.
bool names_release(std::string_view signed_text, std::string_view release_version) {
    auto signed_parsed = parse_release_version(signed_text);
    auto release_parsed = parse_release_version(release_version);
    if (signed_parsed && release_parsed) {
        // Equal in every part, build metadata included.
        return *signed_parsed == *release_parsed && signed_parsed->build == release_parsed->build;
    }
    return signed_text == release_version;
}

}  // namespace

// Each check must pass before the next one runs: parse the key and signature, match the key ids,
// verify the package, verify the global signature, then compare the signed version.
Result<> verify_signature(std::string_view pubkey_base64, std::string_view signature_base64,
                          std::span<const std::uint8_t> package, std::string_view release_version,
                          bool require_signed_version) {
    init_sodium_once();
    auto key = read_public_key(pubkey_base64);
    if (!key) return std::unexpected(key.error());
    auto signature = read_signature(signature_base64);
    if (!signature) return std::unexpected(signature.error());
    // The key ids are compared before any cryptography, so a package signed by a different key
    // gets its own message.
    if (signature->key_id != key->key_id) return fail("the package was signed with another key");

    int checked;
    if (signature->prehashed) {
        // The prehashed mode signs an unkeyed 64-byte BLAKE2b digest of the whole package.
        std::array<std::uint8_t, crypto_generichash_blake2b_BYTES_MAX> digest;
        crypto_generichash_blake2b(digest.data(), digest.size(), package.data(), package.size(), nullptr, 0);
        checked =
            crypto_sign_verify_detached(signature->signature.data(), digest.data(), digest.size(), key->key.data());
    } else {
        checked =
            crypto_sign_verify_detached(signature->signature.data(), package.data(), package.size(), key->key.data());
    }
    if (checked != 0) return fail("the package's signature does not verify");

    // The global message is the 64 signature bytes followed by the trusted comment, which ties the
    // comment to this exact package signature.
    std::vector<std::uint8_t> global_message(signature->signature.begin(), signature->signature.end());
    global_message.insert(global_message.end(), signature->trusted_comment.begin(), signature->trusted_comment.end());
    if (crypto_sign_verify_detached(signature->global_signature.data(), global_message.data(), global_message.size(),
                                    key->key.data()) != 0)
        return fail("the signature's trusted comment does not verify");

    // The version is read only after the global signature has authenticated the comment that
    // contains it.
    auto version = signed_version(signature->trusted_comment);
    if (!version) {
        if (require_signed_version) return fail("the signature names no version");
        return {};
    }
    if (!names_release(*version, release_version))
        return fail("the signature is for version " + std::string(*version) + ", not " + std::string(release_version));
    return {};
}

// Takes the key and the require switch from the settings copied into the update, and compares
// against the update's canonical version text.
Result<> verify_package_signature(const AvailableUpdate& update, std::span<const std::uint8_t> package) {
    return verify_signature(update.settings.pubkey, update.signature, package, update.version,
                            update.settings.require_signed_version);
}

}  // namespace fwh::updater
