// Base addresses of every outside service, by name, in one place. A default is
// compiled in; the environment variable ZANTRO_ENDPOINTS_FILE may name a JSON
// object {"<name>": "<base URL>"} that overrides some of them (tests point
// services at fakes on 127.0.0.1 this way). The file is honoured only once
// allow_override_file(true) has been called, which the program does when it
// is started with --automation: otherwise anyone who can set the environment
// could send the user's keys and wallets' requests elsewhere. Every address
// obeys the HTTP client's rule: https, or plain http to a loopback host only.
// Any thread.
#pragma once

#include "common/result.h"

#include <string>
#include <string_view>

namespace zantro::endpoints {

// The maker's update service (the feed path is added by the updater).
inline constexpr std::string_view kUpdates = "updates";
// The model APIs of the assistant: OpenAI (Responses) and Anthropic (Messages).
inline constexpr std::string_view kOpenAi = "openai";
inline constexpr std::string_view kAnthropic = "anthropic";
// The ElevenLabs API origin for voice and media generation.
inline constexpr std::string_view kElevenLabs = "elevenlabs";
// The npm registry that wallet runtimes are installed from.
inline constexpr std::string_view kNpmRegistry = "npm-registry";
// The OpenSea API origin. Only the configured base ever receives the key.
inline constexpr std::string_view kOpenSea = "opensea";
// The maker's inscription service (origin; raw content and the embeddable
// page live under /api/inscription) and the public ordinals content server
// (origin; content under /content).
inline constexpr std::string_view kInscriptions = "inscriptions";
inline constexpr std::string_view kOrdinalsContent = "ordinals-content";
// A public Bitcoin block explorer's REST origin (raw transactions under
// /api/tx/<id>/hex), read by the AI Wallet inscription signer.
inline constexpr std::string_view kBitcoinExplorer = "bitcoin-explorer";
// MetaMask's developer portal (https origin) whose /agentic/login page signs
// the MetaMask agent wallet CLI in; only its host is accepted for sign-in.
inline constexpr std::string_view kMetaMaskSignIn = "metamask-sign-in";
// The public Solana mainnet-beta JSON-RPC endpoint (SOL balances of Phantom
// agent wallets).
inline constexpr std::string_view kSolanaRpc = "solana-rpc";

// Chain APIs of the wallet import. The back end reads NFT pages from the
// Alchemy NFT API (one host per network), Moralis and TRONSCAN, and one
// balance from the Alchemy node of Robinhood Chain; the page itself calls
// the Alchemy NFT API for Ethereum, the Helius DAS endpoint, the Hiro Stacks
// API and a public IPFS gateway, and learns their bases from the back end.
inline constexpr std::string_view kAlchemyNftEthereum = "alchemy-nft-ethereum";
inline constexpr std::string_view kAlchemyNftBase = "alchemy-nft-base";
inline constexpr std::string_view kAlchemyNftOptimism = "alchemy-nft-optimism";
inline constexpr std::string_view kAlchemyNftPolygon = "alchemy-nft-polygon";
inline constexpr std::string_view kAlchemyRobinhood = "alchemy-robinhood";
inline constexpr std::string_view kMoralis = "moralis";
inline constexpr std::string_view kTronscan = "tronscan";
inline constexpr std::string_view kHelius = "helius";
inline constexpr std::string_view kHiro = "hiro";
inline constexpr std::string_view kIpfsGateway = "ipfs-gateway";
// The public coin price API whose EUR and USD prices the page fetches itself.
inline constexpr std::string_view kCoinGecko = "coingecko";

inline constexpr const char* kOverrideVariable = "ZANTRO_ENDPOINTS_FILE";

// The two public ordinals marketplaces whose collection pages the market
// research may read: display name, accepted host names (the second has
// three), and the path under which collections live. Nothing else is ever
// fetched through the collection address rule.
struct OrdinalsMarketplace {
    std::string_view display_name;
    std::string_view hosts[3];
    std::string_view collection_prefix;
};
inline constexpr OrdinalsMarketplace kFirstOrdinalsMarketplace{
    .display_name = "MAGISAT.IO",
    .hosts = {"magisat.io", {}, {}},
    .collection_prefix = "/collections/",
};
inline constexpr OrdinalsMarketplace kSecondOrdinalsMarketplace{
    .display_name = "Gamma",
    .hosts = {"gamma.io", "www.gamma.io", "ordinals.gamma.io"},
    .collection_prefix = "/ordinals/collections/",
};

// Each accepted marketplace host is also an endpoint of its own, named by the
// host, whose default is "https://" + host: the collection address rule still
// checks the real host, only the connection goes to the entry's base.

// Whether ZANTRO_ENDPOINTS_FILE is read at all; off until allowed. The
// program allows it for --automation runs only; tests that call services in
// process allow it themselves.
void allow_override_file(bool allowed);

// The compiled-in base URL of a named endpoint, or empty for an unknown name.
std::string_view default_base_url(std::string_view name);

// The base URL in force: the override file's entry when it is allowed and
// has one, else the default. Errors: "unknown endpoint: <name>", "endpoints file <path>: ..."
// (unreadable, not a JSON object of strings, or an address the HTTP client
// would refuse).
Result<std::string> base_url(std::string_view name);

}  // namespace zantro::endpoints
