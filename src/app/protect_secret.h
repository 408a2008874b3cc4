// The one routine through which every secret kept on disk is protected and
// read back (API keys, saved AI connections, agent wallet unlock data, MCP
// server records, AI package settings). Its only error texts are "Invalid
// secret size", "Windows credential protection failed" and "Windows credential
// output is empty"; owners wrap them in their own sentences. Any thread; no
// shared state beyond the per-user key file of src/platform/secret_store.
#pragma once

#include "common/result.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace zantro::app {

inline constexpr std::size_t kMaxSecretBytes = 4096;

inline constexpr std::string_view kInvalidSecretSize = "Invalid secret size";
inline constexpr std::string_view kProtectionFailed = "Windows credential protection failed";
inline constexpr std::string_view kProtectionOutputEmpty = "Windows credential output is empty";

enum class SecretDirection { protect, unprotect };

// Input of 1 to 4096 bytes in either direction. Protect answers the bytes to
// store in a secret file; unprotect answers the original bytes, or fails for
// bytes that were not protected by this user's key or were changed.
Result<std::vector<std::uint8_t>> protect_secret(std::span<const std::uint8_t> input, SecretDirection direction);

}  // namespace zantro::app
