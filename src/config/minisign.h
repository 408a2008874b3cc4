// minisign signatures (Ed25519, libsodium): the public key as the updater's
// setting holds it and a signature file checked against exact bytes. Both the
// prehashed form ("ED": BLAKE2b-512 of the file) and the legacy form ("Ed")
// are accepted; the trusted comment counts only after its own signature is
// checked. Errors are the updater's sentences below. Any thread.
#pragma once

#include "common/result.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zantro::config {

struct MinisignPublicKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};
};

// The setting's form: standard base64 of the public-key file (comment line
// and key line). "The configured update public key is not a valid minisign public key."
Result<MinisignPublicKey> parse_minisign_public_key(std::string_view base64_of_file);

// Checks `signature_file` (the text of a .minisig file) over `data` and
// answers the trusted comment. Errors:
//   "The update signature is not a valid minisign signature."
//   "The update is signed with another key than the configured one."
//   "The update signature does not match the downloaded file."
//   "The trusted comment of the update signature has been altered."
Result<std::string> verify_minisign(const MinisignPublicKey& key, std::string_view signature_file,
                                    std::span<const std::uint8_t> data);

}  // namespace zantro::config
