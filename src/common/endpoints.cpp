/*
 * Resolves a service name to its base URL, from a compiled-in table or, when allowed, from a JSON
 * file named by an environment variable. base_url checks the name against the table first, then
 * asks override_for, and falls back to the table when the file has no entry. The only mutable
 * state is the atomic switch set by allow_override_file.
 */
#include "common/endpoints.h"

#include "common/http_client.h"
#include "common/json_decode.h"

#include <nlohmann/json.hpp>

#include <array>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <utility>

#ifndef ZANTRO_UPDATES_BASE_URL
// Used only when the build has not defined the macro itself.
#define ZANTRO_UPDATES_BASE_URL "https://releases.vorlix.com"
#endif

namespace zantro::endpoints {
namespace {

// Name -> compiled-in base URL. One line per outside service.
constexpr std::array<std::pair<std::string_view, std::string_view>, 26> kDefaults = {{
    {kUpdates, ZANTRO_UPDATES_BASE_URL},
    {kOpenSea, "https://api.opensea.io"},
    {kFirstOrdinalsMarketplace.hosts[0], "https://magisat.io"},
    {kSecondOrdinalsMarketplace.hosts[0], "https://gamma.io"},
    {kSecondOrdinalsMarketplace.hosts[1], "https://www.gamma.io"},
    {kSecondOrdinalsMarketplace.hosts[2], "https://ordinals.gamma.io"},
    {kNpmRegistry, "https://registry.npmjs.org"},
    {kInscriptions, "https://inscribe.vorlix.com"},
    {kOrdinalsContent, "https://ordinals.com"},
    {kAlchemyNftEthereum, "https://eth-mainnet.g.alchemy.com"},
    {kAlchemyNftBase, "https://base-mainnet.g.alchemy.com"},
    {kAlchemyNftOptimism, "https://opt-mainnet.g.alchemy.com"},
    {kAlchemyNftPolygon, "https://polygon-mainnet.g.alchemy.com"},
    {kAlchemyRobinhood, "https://robinhood-mainnet.g.alchemy.com"},
    {kMoralis, "https://deep-index.moralis.io"},
    {kTronscan, "https://apilist.tronscanapi.com"},
    {kHelius, "https://mainnet.helius-rpc.com"},
    {kHiro, "https://api.hiro.so"},
    {kIpfsGateway, "https://ipfs.io"},
    {kCoinGecko, "https://api.coingecko.com"},
    {kOpenAi, "https://api.openai.com"},
    {kAnthropic, "https://api.anthropic.com"},
    {kBitcoinExplorer, "https://mempool.space"},
    {kElevenLabs, "https://api.elevenlabs.io"},
    {kMetaMaskSignIn, "https://developer.metamask.io"},
    {kSolanaRpc, "https://api.mainnet-beta.solana.com"},
}};

// Starts false, so the environment variable has no effect until allow_override_file(true) runs.
std::atomic<bool> g_override_file_allowed{false};

// The override file is a handful of lines; anything larger is a mistake.
constexpr std::size_t kMaxOverrideFileBytes = 64 * 1024;

// Has three outcomes: an error for a bad file or entry, an empty string when the name is not
// listed, or the checked URL.
Result<std::string> override_for(std::string_view name, const std::string& file) {
    const auto fail = [&](std::string_view why) {
        return make_error("endpoints file " + file + ": " + std::string(why));
    };
    std::ifstream in(file, std::ios::binary);
    if (!in) return fail("cannot be read");
    std::string text;
    char buffer[4096];
    // The last short read fails yet still delivers bytes, which gcount catches: a 5000-byte file
    // arrives as 4096, then 904, then 0, which ends the loop.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        // Checked after each chunk, so an oversized file is dropped early; exactly 65536 bytes
        // still pass.
        if (text.size() > kMaxOverrideFileBytes) return fail("is larger than 64 KiB");
    }
    const auto parsed = decode::parse(text);
    if (!parsed || !parsed->is_object()) return fail("is not a JSON object");
    const nlohmann::json& json = *parsed;
    const auto entry = json.find(std::string(name));
    if (entry == json.end()) return std::string();
    if (!entry->is_string()) return fail(std::string(name) + " is not a string");
    std::string url = entry->get<std::string>();
    while (url.ends_with('/')) url.pop_back();  // callers append paths that start with '/'
    if (Status allowed = http::check_url(url); !allowed) return fail(std::string(name) + ": " + allowed.error());
    return url;
}

}  // namespace

void allow_override_file(bool allowed) { g_override_file_allowed.store(allowed); }

// An empty view means the name is unknown, which base_url turns into an error.
std::string_view default_base_url(std::string_view name) {
    for (const auto& [known, url] : kDefaults) {
        if (known == name) return url;
    }
    return {};
}

Result<std::string> base_url(std::string_view name) {
    const std::string_view fallback = default_base_url(name);
    // Comes before the file is consulted, so an override cannot introduce a name that the table
    // lacks.
    if (fallback.empty()) return make_error("unknown endpoint: " + std::string(name));
    // Switch, variable and file are read again on each call, so an edited file counts from the
    // next call on.
    const char* file = g_override_file_allowed.load() ? std::getenv(kOverrideVariable) : nullptr;
    if (file && file[0] != '\0') {
        auto overridden = override_for(name, file);
        // A broken file or entry fails the call instead of quietly falling back to the real
        // service.
        if (!overridden) return overridden;
        if (!overridden->empty()) return overridden;
    }
    return std::string(fallback);
}

}  // namespace zantro::endpoints
