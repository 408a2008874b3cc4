/*
 * Decodes an Ed25519 public key from its base64 setting and checks a four-line signature text
 * against a block of bytes. Both entry points split the text with lines_of, decode the binary
 * lines and compare exact sizes before reading at fixed offsets. Verification goes in stages:
 * layout, algorithm, key id, signature over the data, then signature over the trusted comment. The
 * comment is returned only after the last stage succeeds.
 */
#include "config/minisign.h"

#include "common/base64.h"

#include <sodium.h>

#include <cstring>
#include <vector>

namespace zantro::config {
namespace {

constexpr std::string_view kBadKey = "The configured update public key is not a valid minisign public key.";
constexpr std::string_view kBadSignature = "The update signature is not a valid minisign signature.";
constexpr std::string_view kOtherKey = "The update is signed with another key than the configured one.";
constexpr std::string_view kMismatch = "The update signature does not match the downloaded file.";
constexpr std::string_view kCommentAltered = "The trusted comment of the update signature has been altered.";

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

// Sizes of the decoded lines: algorithm (2) + key id (8) + key (32) or signature (64).
constexpr std::size_t kPublicKeyBytes = 2 + 8 + crypto_sign_PUBLICKEYBYTES;
constexpr std::size_t kSignatureBytes = 2 + 8 + crypto_sign_BYTES;

// Accepts LF and CRLF endings. A final newline adds no extra line, so "a\nb\n" gives two entries,
// while "a\n\n" gives "a" and an empty one; callers rely on this for their exact line counts. The
// views point into text, which must outlive them.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        auto line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return out;
}

// sodium_init answers 0 the first time and 1 when the library is already initialised, so repeated
// calls succeed and only a negative result is a failure.
bool ensure_sodium() { return sodium_init() >= 0; }

Result<std::string> decode_base64(std::string_view text) {
    auto bytes = base64::decode(text);
    if (!bytes) return std::move(bytes).take_error();
    return std::string(bytes->begin(), bytes->end());
}

}  // namespace

Result<MinisignPublicKey> parse_minisign_public_key(std::string_view base64_of_file) {
    const auto file = decode_base64(base64_of_file);
    if (!file) return make_error(std::string(kBadKey));
    const auto lines = lines_of(*file);
    if (lines.size() != 2 || !lines[0].starts_with(kUntrustedPrefix)) return make_error(std::string(kBadKey));
    const auto raw = decode_base64(lines[1]);
    // The exact size, 42 bytes, is checked before the two copies below read bytes 2 to 9 and 10 to
    // 41.
    if (!raw || raw->size() != kPublicKeyBytes || raw->compare(0, 2, "Ed") != 0) {
        return make_error(std::string(kBadKey));
    }
    MinisignPublicKey key;
    std::memcpy(key.key_id.data(), raw->data() + 2, key.key_id.size());
    std::memcpy(key.key.data(), raw->data() + 10, key.key.size());
    return key;
}

Result<std::string> verify_minisign(const MinisignPublicKey& key, std::string_view signature_file,
                                    std::span<const std::uint8_t> data) {
    if (!ensure_sodium()) return make_error("libsodium could not be initialised");
    const auto lines = lines_of(signature_file);
    if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) || !lines[2].starts_with(kTrustedPrefix)) {
        return make_error(std::string(kBadSignature));
    }
    const auto raw = decode_base64(lines[1]);
    const auto global = decode_base64(lines[3]);
    if (!raw || raw->size() != kSignatureBytes || !global || global->size() != crypto_sign_BYTES) {
        return make_error(std::string(kBadSignature));
    }
    const std::string_view algorithm(raw->data(), 2);
    if (algorithm != "ED" && algorithm != "Ed") return make_error(std::string(kBadSignature));
    // The key id only selects the clearer error for a foreign key; the cryptographic checks below
    // use key.key alone.
    if (std::memcmp(raw->data() + 2, key.key_id.data(), key.key_id.size()) != 0) {
        return make_error(std::string(kOtherKey));
    }
    const auto* signature = reinterpret_cast<const unsigned char*>(raw->data() + 10);

    int verified = -1;
    if (algorithm == "ED") {
        // The prehashed form signs this 64-byte digest instead of the data, so the algorithm tag
        // decides which bytes are verified.
        unsigned char digest[crypto_generichash_BYTES_MAX];  // BLAKE2b-512
        crypto_generichash(digest, sizeof digest, data.data(), data.size(), nullptr, 0);
        verified = crypto_sign_verify_detached(signature, digest, sizeof digest, key.key.data());
    } else {
        verified = crypto_sign_verify_detached(signature, data.data(), data.size(), key.key.data());
    }
    if (verified != 0) return make_error(std::string(kMismatch));

    // The trusted comment is signed together with the file's signature.
    const std::string_view comment = lines[2].substr(kTrustedPrefix.size());
    // The second signature covers the 64 raw signature bytes followed by the comment without its
    // prefix or line ending. Algorithm tag and key id are not part of the message.
    std::vector<unsigned char> message(signature, signature + crypto_sign_BYTES);
    message.insert(message.end(), comment.begin(), comment.end());
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()), message.data(),
                                    message.size(), key.key.data()) != 0) {
        return make_error(std::string(kCommentAltered));
    }
    return std::string(comment);
}

}  // namespace zantro::config
