// Every request to the OpenSea API: one GET of one API path with the stored
// key, a fresh client per call with one total deadline, no redirects and a
// cap on the reply read while it arrives. Failures are fixed sentences
// without a final full stop; the page's market sync recognises "rate limit
// reached", "denied access" and "API key is not configured" in them. The key
// goes only to the configured OpenSea base address. Called on the blocking
// pool from the OpenSea command bodies; nothing is kept between calls.
#pragma once

#include "common/command_message.h"
#include "common/result.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace zantro::market {

inline constexpr std::string_view kOpenSeaClientFailed = "Cannot initialize OpenSea client";
inline constexpr std::string_view kOpenSeaNetworkError = "OpenSea network error: ";
inline constexpr std::string_view kOpenSeaDenied = "OpenSea denied access (check API key and permissions)";
inline constexpr std::string_view kOpenSeaNotFound = "OpenSea returned 404: resource not found";
inline constexpr std::string_view kOpenSeaRateLimited = "OpenSea rate limit reached; retry later";
inline constexpr std::string_view kOpenSeaUnreadable = "Cannot read OpenSea response";
inline constexpr std::string_view kOpenSeaTooLarge = "OpenSea response exceeded 2 MB limit";
inline constexpr std::string_view kOpenSeaInvalidJson = "Invalid JSON returned by OpenSea";
inline constexpr std::string_view kNoNftMetadata = "No NFT metadata returned";

// The whole exchange, from connecting to the body's last byte.
inline constexpr std::chrono::milliseconds kOpenSeaDeadline{18'000};
// Decimal, not 2 MiB: a bound on memory for one reply.
inline constexpr std::size_t kMaxOpenSeaReplyBytes = 2'000'000;

// "OpenSea request failed (HTTP <status>)"
std::string opensea_status_text(long status);

// GET base + path (path begins with "/"); the parsed body of a 2xx reply.
Result<nlohmann::json> opensea_get(const AppHandle& app, std::string_view path,
                                   std::chrono::milliseconds deadline = kOpenSeaDeadline);

// The `nft` object of /api/v2/chain/<chain>/contract/<contract>/nfts/<token>;
// the parts have been checked by the caller and are inserted as they are.
Result<nlohmann::json> nft_metadata_from_response(const AppHandle& app, std::string_view chain,
                                                  std::string_view contract, std::string_view token_id);

}  // namespace zantro::market
