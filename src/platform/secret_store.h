// The per-user secret store behind protect_secret: authenticated encryption
// (XChaCha20-Poly1305, libsodium AEAD) under a random 32-byte key kept in
// $XDG_CONFIG_HOME/com.vorlix.zantro-keys/secret.key (folder 0700, file 0600),
// outside the application data folder and every folder the page may read. The
// key is made on first use. Sealed bytes are the 24-byte nonce followed by the
// ciphertext with its 16-byte tag. Failures carry a short reason for the
// caller, never key material. Any thread.
#pragma once

#include "common/result.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

namespace zantro::platform {

inline constexpr std::string_view kSecretKeyFolder = "com.vorlix.zantro-keys";
inline constexpr std::string_view kSecretKeyFile = "secret.key";

// Where the key lives for the current environment.
Result<std::filesystem::path> secret_key_path();

// Encrypts `plain` under the user's key, creating the key when there is none.
// Fails when the key folder or file is not private to this user (group or
// other permission bits, another owner, a symbolic link, a key of the wrong
// size): such a key is neither used nor replaced.
Result<std::vector<std::uint8_t>> seal_secret(std::span<const std::uint8_t> plain);

// Decrypts bytes made by seal_secret under the same key; fails for anything
// else (other key, changed or truncated bytes). Never creates a key.
Result<std::vector<std::uint8_t>> open_secret(std::span<const std::uint8_t> sealed);

}  // namespace zantro::platform
