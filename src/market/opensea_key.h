// The OpenSea API key: checked for form, sealed with protect_secret and kept
// in market-opensea.dpapi directly in the application data folder. The page
// learns only whether a key is stored; the OpenSea client loads it for the
// length of one request. Texts: "Invalid API key format", "OpenSea API key is
// not configured", "Unable to decode stored API key", protect_secret's three
// texts, and the file lead-ins below followed by the system's text. Any thread.
#pragma once

#include "common/command_message.h"
#include "common/result.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace zantro::market {

inline constexpr std::string_view kOpenSeaKeyFile = "market-opensea.dpapi";
inline constexpr std::string_view kOpenSeaKeyTemporary = "market-opensea.tmp";

inline constexpr std::string_view kInvalidKeyFormat = "Invalid API key format";
inline constexpr std::string_view kKeyNotConfigured = "OpenSea API key is not configured";
inline constexpr std::string_view kUndecodableKey = "Unable to decode stored API key";
inline constexpr std::string_view kCannotCreateDataFolder = "Cannot create local data directory: ";
inline constexpr std::string_view kCannotStoreKey = "Cannot store encrypted key: ";
inline constexpr std::string_view kCannotInstallKey = "Cannot install encrypted key: ";

// The key file's path; the application data folder exists afterwards.
Result<std::filesystem::path> resolve_opensea_key_path(const AppHandle& app);

// The stored key text exactly as it was saved.
Result<std::string> load_opensea_key(const AppHandle& app);

// True when a key file exists; never fails.
bool opensea_key_status(const AppHandle& app);

// Trims `key`, checks its form (8 to 512 bytes of 0x21..0x7E) and stores it
// sealed, replacing any earlier key in one rename.
Status save_opensea_key(const AppHandle& app, std::string_view key);

// Removes the key file; succeeds when there is none.
Status delete_opensea_key(const AppHandle& app);

}  // namespace zantro::market
