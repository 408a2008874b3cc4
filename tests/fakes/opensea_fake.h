// A fake OpenSea API on 127.0.0.1 speaking the v2 replies the market commands
// read: collections, collection statistics, one NFT, a Solana wallet's pages
// (with `next`) and an NFT's events. Every request is recorded with its
// headers. A test may make any path answer something else (an error status,
// a redirect, an exact body size, a body that stalls) through answer().
//
// The same fake runs as the program zantro-fake-opensea for end-to-end tests
// and benchmarks; there it is steered over HTTP (see control paths below).
#pragma once

#include "fakes/http_server.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace zantro::fakes {

// A JSON reply with its content type.
FakeResponse json_reply(const nlohmann::json& body, unsigned status = 200);

class OpenSeaFake {
public:
    OpenSeaFake();

    std::string base_url() const { return m_server.base_url(); }

    // From now on, requests whose path (without the query) equals `path`
    // get `response`.
    void answer(const std::string& path, FakeResponse response) { m_server.route(path, std::move(response)); }

    // The NFTs of every Solana wallet, served 50 to a page; the cursor of the
    // page after page n is "page n+1 / ~" (a text that needs encoding).
    void set_solana_nfts(std::vector<nlohmann::json> nfts);

    // API requests received, oldest first (control requests left out).
    std::vector<RecordedRequest> requests() const;

    // The canned replies.
    static nlohmann::json collection_stats(const std::string& slug);
    static nlohmann::json nft(const std::string& chain, const std::string& contract, const std::string& identifier);
    static nlohmann::json events();

private:
    FakeResponse reply_for(const RecordedRequest& request);

    HttpServer m_server;
    std::vector<nlohmann::json> m_solana_nfts;  // guarded by m_mutex
    mutable std::mutex m_mutex;
};

// Control paths of the program form: GET /__fake/requests answers the
// recorded API requests as [{"method", "target", "headers": {lower-case
// name: value}}]; POST /__fake/answer with {"path", "status", "body" (text)
// or "json", "contentType", "repeat" (a byte count: the body made of that
// many "x")} sets an answer; POST /__fake/solana with an array of NFT objects
// sets the Solana inventory.
inline constexpr const char* kFakeControlPrefix = "/__fake/";

}  // namespace zantro::fakes
