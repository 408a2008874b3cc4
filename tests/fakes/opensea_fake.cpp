/*
 * A single callback, reply_for(), answers by the request's path. Control requests are handled
 * first and end in the same answer() and set_solana_nfts() that a test calls directly; after them
 * come the API paths, and whatever matches none gets a 404. The Solana list is shared between the
 * callback and its setter under m_mutex, while the other API replies are built from constants and
 * pieces of the path.
 */
#include "fakes/opensea_fake.h"

#include <regex>

namespace zantro::fakes {
namespace {

constexpr std::size_t kSolanaPageSize = 50;

std::string path_of(const std::string& target) { return target.substr(0, target.find('?')); }

// The value of one query pair, form-decoded; empty when absent.
std::string query_value(const std::string& target, const std::string& name) {
    // Walks the pairs between '&' signs and returns the first whose name matches. Comparing with
    // the "=" included keeps "next" from matching a longer name such as "nextpage". For
    // "?limit=50&next=page+1+%2F+~" the second pair decodes to "page 1 / ~".
    const auto question = target.find('?');
    if (question == std::string::npos) return {};
    std::string query = target.substr(question + 1);
    std::size_t start = 0;
    while (start <= query.size()) {
        // The last pair has no '&' after it, so the end is capped at the query's size; start then
        // becomes size + 1 and the loop stops.
        const auto end = std::min(query.find('&', start), query.size());
        const std::string pair = query.substr(start, end - start);
        if (pair.rfind(name + "=", 0) == 0) {
            std::string out;
            for (std::size_t i = name.size() + 1; i < pair.size(); ++i) {
                if (pair[i] == '+') {
                    out.push_back(' ');
                } else if (pair[i] == '%' && i + 2 < pair.size()) {
                    // Both hex digits must lie inside the pair to get here; a '%' too near the end
                    // is kept as it stands.
                    out.push_back(static_cast<char>(std::stoi(pair.substr(i + 1, 2), nullptr, 16)));
                    i += 2;
                } else {
                    out.push_back(pair[i]);
                }
            }
            return out;
        }
        start = end + 1;
    }
    return {};
}

std::string page_cursor(std::size_t page) { return "page " + std::to_string(page) + " / ~"; }

}  // namespace

FakeResponse json_reply(const nlohmann::json& body, unsigned status) {
    return {.status = status, .body = body.dump(), .headers = {{"Content-Type", "application/json"}}};
}

// The figures are the same for every slug, so a test can compare against fixed numbers.
nlohmann::json OpenSeaFake::collection_stats(const std::string& slug) {
    (void)slug;
    return {
        {"total",
         {{"volume", 12345.678},
          {"sales", 4321},
          {"average_price", 2.857},
          {"num_owners", 5000},
          {"market_cap", 9999.5},
          {"floor_price", 0.42},
          {"floor_price_symbol", "ETH"}}},
        {"intervals",
         nlohmann::json::array({{{"interval", "one_day"}, {"volume", 12.5}, {"sales", 3}, {"average_price", 4.1}}})},
    };
}

// The chain only changes the collection and the token standard; contract and identifier are
// echoed, so a test can see that they arrived in the right order.
nlohmann::json OpenSeaFake::nft(const std::string& chain, const std::string& contract, const std::string& identifier) {
    return {{"nft",
             {{"identifier", identifier},
              {"collection", chain == "solana" ? "fake-solana-collection" : "fake-collection"},
              {"contract", contract},
              {"token_standard", chain == "solana" ? "metaplex" : "erc721"},
              {"name", "Fake #" + identifier},
              {"description", "A fake NFT"},
              {"image_url", "https://images.example/fake.png"},
              {"display_image_url", "https://images.example/fake-display.png"},
              {"metadata_url", "https://metadata.example/" + identifier},
              {"traits", nlohmann::json::array({{{"trait_type", "Background"}, {"value", "Blue"}}})}}}};
}

nlohmann::json OpenSeaFake::events() {
    return {{"asset_events",
             nlohmann::json::array({{{"event_type", "sale"},
                                     {"event_timestamp", 1700000000},
                                     {"transaction", "0x1234567890abcdef1234567890abcdef"},
                                     {"payment", {{"quantity", "420000000000000000"}, {"symbol", "ETH"}, {"decimals", 18}}}},
                                    {{"event_type", "transfer"}, {"event_timestamp", 1690000000}}})},
            {"next", nullptr}};
}

OpenSeaFake::OpenSeaFake() {
    // The callback keeps a pointer to this object, which stays valid because the mutex member
    // makes the class neither copyable nor movable.
    m_server.fallback([this](const RecordedRequest& request) { return reply_for(request); });
}

void OpenSeaFake::set_solana_nfts(std::vector<nlohmann::json> nfts) {
    std::lock_guard lock(m_mutex);
    m_solana_nfts = std::move(nfts);
}

std::vector<RecordedRequest> OpenSeaFake::requests() const {
    std::vector<RecordedRequest> api;
    for (auto& request : m_server.requests()) {
        // A match at position 0 means the target starts with the control prefix; such requests
        // steer the fake and would upset a test's count of API calls.
        if (request.target.rfind(kFakeControlPrefix, 0) != 0) api.push_back(std::move(request));
    }
    return api;
}

FakeResponse OpenSeaFake::reply_for(const RecordedRequest& request) {
    static const std::regex stats(R"(/api/v2/collections/([^/]+)/stats)");
    static const std::regex one_nft(R"(/api/v2/chain/([^/]+)/contract/([^/]+)/nfts/([^/]+))");
    static const std::regex solana_page(R"(/api/v2/chain/solana/account/([^/]+)/nfts)");
    static const std::regex nft_events(R"(/api/v2/events/chain/([^/]+)/contract/([^/]+)/nfts/([^/]+))");

    // Needs a name of its own: the regex matches below hold iterators into this string, so it must
    // outlive them.
    const std::string path = path_of(request.target);
    std::smatch match;

    if (path.rfind(kFakeControlPrefix, 0) == 0) {
        if (path == "/__fake/requests") {
            nlohmann::json list = nlohmann::json::array();
            for (const auto& seen : requests()) {
                nlohmann::json headers = nlohmann::json::object();
                for (const auto& [name, value] : seen.headers) {
                    std::string lower = name;
                    // Header names are lowered so that a reader can look them up however the
                    // client spelled them; if two then coincide, the later value wins.
                    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                    headers[lower] = value;
                }
                list.push_back({{"method", seen.method}, {"target", seen.target}, {"headers", headers}});
            }
            return json_reply(list);
        }
        // With exceptions off, a malformed body becomes a discarded value that is neither object
        // nor array, so it falls through to the 400 below.
        const auto body = nlohmann::json::parse(request.body, nullptr, false);
        if (path == "/__fake/answer" && body.is_object() && body.contains("path")) {
            FakeResponse canned{.status = body.value("status", 200u)};
            // The later keys win: "body" replaces "json", and "repeat" replaces both. {"repeat":
            // 3} gives "xxx".
            if (body.contains("json")) canned.body = body["json"].dump();
            if (body.contains("body")) canned.body = body["body"].get<std::string>();
            if (body.contains("repeat")) canned.body = std::string(body["repeat"].get<std::size_t>(), 'x');
            canned.headers.emplace_back("Content-Type", body.value("contentType", std::string("application/json")));
            answer(body["path"].get<std::string>(), std::move(canned));
            return json_reply(true);
        }
        if (path == "/__fake/solana" && body.is_array()) {
            set_solana_nfts(body.get<std::vector<nlohmann::json>>());
            return json_reply(true);
        }
        return json_reply({{"error", "bad control request"}}, 400);
    }

    if (path == "/api/v2/collections") {
        // The query is ignored here, so each request gets the same single collection and the same
        // "next".
        return json_reply({{"collections", nlohmann::json::array({{{"collection", "fake-collection"}}})}, {"next", "x"}});
    }
    if (std::regex_match(path, match, stats)) return json_reply(collection_stats(match[1]));
    if (std::regex_match(path, match, solana_page)) {
        // Held until the reply is built, so a list set meanwhile cannot change the size between
        // the bounds check and the copying.
        std::lock_guard lock(m_mutex);
        std::size_t page = 0;
        const std::string cursor = query_value(request.target, "next");
        // A missing and an empty cursor both mean page 0.
        if (!cursor.empty()) {
            bool found = false;
            // Cursors are checked by making each possible one and comparing, so a client that
            // encodes the text wrongly gets a 400 instead of a wrong page. With 120 NFTs, n runs
            // from 1 to 3.
            for (std::size_t n = 1; n * kSolanaPageSize < m_solana_nfts.size() + kSolanaPageSize; ++n) {
                if (page_cursor(n) == cursor) {
                    page = n;
                    found = true;
                    break;
                }
            }
            if (!found) return json_reply({{"errors", {"bad cursor"}}}, 400);
        }
        const std::size_t first = page * kSolanaPageSize;
        nlohmann::json nfts = nlohmann::json::array();
        // If the page starts at or past the end of the list, the loop does not run and the page is
        // empty.
        for (std::size_t i = first; i < std::min(first + kSolanaPageSize, m_solana_nfts.size()); ++i) {
            nfts.push_back(m_solana_nfts[i]);
        }
        nlohmann::json reply{{"nfts", nfts}};
        // Only set when items remain: with 120 NFTs, pages 0 and 1 carry a cursor and page 2,
        // holding the last 20, does not. Exactly 100 NFTs end at page 1.
        if (first + kSolanaPageSize < m_solana_nfts.size()) reply["next"] = page_cursor(page + 1);
        return json_reply(reply);
    }
    if (std::regex_match(path, match, nft_events)) return json_reply(events());
    if (std::regex_match(path, match, one_nft)) return json_reply(nft(match[1], match[2], match[3]));
    return json_reply({{"errors", {"not found"}}}, 404);
}

}  // namespace zantro::fakes
