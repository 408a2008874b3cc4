// The keys of the chain API settings (Alchemy, Moralis, Helius, TRONSCAN and
// custom endpoints): each value sealed on its own with protect_secret and kept
// base64-encoded in one JSON object, chain-api-keys.json in the application
// data folder. The page reads them into memory to send each to its provider
// and saves the whole set at once; nothing else ever sees them in the clear.
// Texts: "Invalid chain API key name", "Chain API key is too long",
// "Too many chain API keys", "Stored chain API keys are unreadable", and the
// file lead-ins below followed by the system's text. Any thread.
#pragma once

#include "common/command_message.h"
#include "common/result.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string_view>

namespace zantro::wallet_import {

inline constexpr std::string_view kChainApiKeysFile = "chain-api-keys.json";
// Names are short dotted field paths ("evmApiKeys.base"); a handful exist.
inline constexpr std::size_t kMaxChainApiKeyName = 64;
inline constexpr std::size_t kMaxChainApiKeys = 64;
// The whole file: every key at its largest sealed and encoded, with room.
inline constexpr std::size_t kMaxChainApiKeysFileBytes = 1024 * 1024;

// {name: key} of every stored key; {} when none is stored.
Result<nlohmann::json> load_chain_api_keys(const AppHandle& app);

// Replaces the stored set with `keys`, an object from name to string; empty
// strings are left out. One rename: the old or the new set is in place.
Status save_chain_api_keys(const AppHandle& app, const nlohmann::json& keys);

}  // namespace zantro::wallet_import
