// The wallet import records that bridge pages post, and the checks the bridge
// servers apply before a record may reach the page as `vorlix-wallet-import`.
// Each check takes the parsed body and answers pass or fail; every failure
// looks the same from outside (the server's 400 answer), so no reason is
// kept. Any thread; nothing here keeps state.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string_view>

namespace zantro::wallet_import {

inline constexpr std::string_view kWalletImportEvent = "vorlix-wallet-import";

inline constexpr std::string_view kXverseSchema = "vorlix-xverse-import";
inline constexpr std::string_view kStacksSchema = "vorlix-stacks-import";
inline constexpr std::string_view kMetaMaskSchema = "vorlix-metamask-import";
inline constexpr std::string_view kTrustWalletSchema = "vorlix-trust-wallet-import";
inline constexpr std::string_view kCoinbaseWalletSchema = "vorlix-coinbase-wallet-import";
inline constexpr std::string_view kRoninWalletSchema = "vorlix-ronin-wallet-import";
inline constexpr std::string_view kPhantomSchema = "vorlix-phantom-import";
inline constexpr std::string_view kBitcoinAddressSchema = "vorlix-bitcoin-address-import";
inline constexpr std::string_view kTronLinkSchema = "vorlix-tronlink-import";

// A Bitcoin address record lists 1 to this many addresses.
inline constexpr std::size_t kMaxBitcoinAddresses = 20;

// The EVM `blockchain` value of a chain id: "bsc" for 56, "ronin" for 2020,
// "ethereum" for every other chain.
std::string_view evm_blockchain_for(std::uint64_t chain_id);

// 20 to 39 characters of the c32 alphabet (Stacks addresses after "SP").
bool is_c32_address_text(std::string_view text);
// "T" and 33 base58 characters.
bool is_tron_address(std::string_view text);
// One entry of a Bitcoin address record: a "1"/"3" base58 address of 26 to 35
// characters, or a lower-case "bc1" address of 14 to 90 characters. No
// checksum: the page checked it.
bool is_bitcoin_mainnet_address_text(std::string_view text);

bool check_xverse_import(const nlohmann::json& record);
bool check_stacks_import(const nlohmann::json& record);
bool check_evm_wallet_export(const nlohmann::json& record, std::string_view schema, std::string_view blockchain,
                             std::uint64_t chain_id);
bool check_solana_wallet_export(const nlohmann::json& record, std::string_view schema);
bool check_bitcoin_address_import(const nlohmann::json& record);
bool check_tronlink_import(const nlohmann::json& record);

// The payloads the address bridges build from a checked record; keys the page
// added are dropped. `request_id` is the text the start command received.
nlohmann::json bitcoin_address_payload(const nlohmann::json& record, std::string_view request_id);
nlohmann::json tronlink_payload(const nlohmann::json& record);

}  // namespace zantro::wallet_import
