/*
 * Drives the market store through its open, write and floor history commands, then checks the
 * replies and the raw table rows behind them. The helpers nest from the inside out: stats makes a
 * market response, result wraps it with provider and fetch time, and data joins such results with
 * asset links into the argument of both open and write. Most tests open first, write, and then
 * open again to read the stored state back. The rules for keys, links and floor rows are also
 * checked by direct calls, without a command.
 */
#include "record_stores_fixture.h"

#include "stores/market_store.h"

namespace zantro::stores {
namespace {

using nlohmann::json;
using testing::Arg;

// Both parameters are json rather than number and string, so that tests can pass a text price, a
// negative one or a null symbol.
json stats(json floor, json symbol = "ETH") {
    return json{{"total", {{"floor_price", floor}, {"floor_price_symbol", symbol}}}};
}

// Three kinds of time can be built: a number, null from json(), which is sent as "fetchedAt":
// null, and a discarded value, which leaves the member out altogether.
json result(json fetched_at, json value, std::string provider = "opensea") {
    json out{{"provider", provider}, {"result", value}};
    if (!fetched_at.is_discarded()) out["fetchedAt"] = fetched_at;
    return out;
}

// The default for links must be json::object(), as a default-constructed json is null and not an
// empty object.
json data(json results, json links = json::object()) { return json{{"results", results}, {"links", links}}; }

class MarketStore : public testing::RecordStoresFixture {
protected:
    // Also serves as the way to read the store back: once the import marker is set, the legacy
    // argument no longer adds anything.
    Result<json> open(json legacy = data(json::object())) {
        return call("market_store_open", {Arg{"legacy", std::move(legacy)}});
    }
    Result<json> write(json value) { return call("market_store_write", {Arg{"data", std::move(value)}}); }
    Result<json> history(const std::string& asset_id) { return call("market_floor_history", {Arg{"assetId", asset_id}}); }
};

TEST_F(MarketStore, TablesAndMarkerAsDeclared) {
    ASSERT_TRUE(open());
    EXPECT_EQ(columns("market_migrations"), (std::vector<std::string>{"name TEXT 0 1"}));
    EXPECT_EQ(columns("market_results"),
              (std::vector<std::string>{"request_key TEXT 0 1", "provider TEXT 1 0", "fetched_at INTEGER 0 0",
                                        "payload TEXT 1 0"}));
    EXPECT_EQ(columns("market_collection_links"),
              (std::vector<std::string>{"asset_id TEXT 0 1", "collection_slug TEXT 1 0"}));
    // The last number of each column is its place in the primary key, so a provider, a slug and a
    // time together name one observation. A second one for the same three cannot be added.
    EXPECT_EQ(columns("collection_floor_history"),
              (std::vector<std::string>{"provider TEXT 1 1", "collection_slug TEXT 1 2", "observed_at INTEGER 1 3",
                                        "status TEXT 1 0", "amount TEXT 0 0", "currency TEXT 0 0"}));
    // The marker is set even though the imported cache was empty.
    EXPECT_EQ(rows("SELECT name FROM market_migrations"), (std::vector<std::vector<std::string>>{{"webview-v1"}}));
    EXPECT_FALSE(rows("SELECT name FROM sqlite_schema WHERE name = 'zantro_migrations'").empty());
    auto db = open_store_database(m_app);
    ASSERT_TRUE(db);
    // These inserts bypass the commands, so it is the tables' own constraints that must refuse
    // them. The last two rows differ in status alone, which shows that the status, not the missing
    // amount by itself, causes the refusal.
    EXPECT_FALSE(db->run("INSERT INTO market_results VALUES ('nft:x', 'opensea', 1, '{not json')"));
    EXPECT_FALSE(db->run("INSERT INTO collection_floor_history VALUES ('opensea', 'a', 1, 'listed', NULL, NULL)"));
    EXPECT_TRUE(db->run("INSERT INTO collection_floor_history VALUES ('opensea', 'a', 1, 'no_listings', NULL, NULL)"));
}

TEST_F(MarketStore, FetchTimeDecidesWhichResultStaysAndHistoryGrows) {
    ASSERT_TRUE(open());
    ASSERT_TRUE(write(data({{"collection:abc", result(2000, stats(0.5))}})));
    ASSERT_TRUE(write(data({{"collection:abc", result(1000, stats(0.1))}})));  // older: kept out
    ASSERT_TRUE(write(data({{"collection:abc", result(json(), stats(0.2))}})));  // null time: kept out
    ASSERT_TRUE(write(data({{"collection:abc", result(json::value_t::discarded, stats(0.3))}})));  // absent time
    auto stored = open();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->at("results").at("collection:abc").at("fetchedAt"), 2000);
    EXPECT_EQ(stored->at("results").at("collection:abc").at("result"), stats(0.5));

    ASSERT_TRUE(write(data({{"collection:abc", result(2000, stats(0.7))}})));  // equal time replaces
    stored = open();
    // Payload and history part ways at an equal time: the result becomes 0.7, while the
    // observation at 2000 keeps 0.5.
    EXPECT_EQ(stored->at("results").at("collection:abc").at("result"), stats(0.7));

    // Every timed write is one observation; the first row of a time stays.
    EXPECT_EQ(rows("SELECT observed_at, amount FROM collection_floor_history ORDER BY observed_at"),
              (std::vector<std::vector<std::string>>{{"1000", "0.1"}, {"2000", "0.5"}}));
}

// A write before any open (the store's tables still missing) makes them and
// stores its rows in one commit; each later write is one commit more.
TEST_F(MarketStore, EachWriteIsOneCommitFromTheFirst) {
    ASSERT_TRUE(write(data({{"collection:abc", result(1000, stats(0.5))}})));
    // A separate commit for creating the tables would make this 2.
    EXPECT_EQ(file_commits(), 1u);
    // Carries a result, its observation and a link, so three tables change within the second
    // commit.
    ASSERT_TRUE(write(data({{"collection:abc", result(2000, stats(0.4))}}, {{"ethereum:1:0xabc:1", "abc"}})));
    EXPECT_EQ(file_commits(), 2u);
    EXPECT_EQ(rows("SELECT observed_at FROM collection_floor_history ORDER BY observed_at"),
              (std::vector<std::vector<std::string>>{{"1000"}, {"2000"}}));
}

TEST_F(MarketStore, UntimedResultIsReplacedByTimedOne) {
    ASSERT_TRUE(open());
    ASSERT_TRUE(write(data({{"nft:ethereum:0xabc:1", result(json(), json{{"events", json::array()}})}})));
    // A stored null time gives way to any of the timed results tried here, even one as small as 5.
    ASSERT_TRUE(write(data({{"nft:ethereum:0xabc:1", result(5, json{{"events", {1}}})}})));
    EXPECT_EQ(rows("SELECT fetched_at, payload FROM market_results"),
              (std::vector<std::vector<std::string>>{{"5", R"({"events":[1]})"}}));
    EXPECT_TRUE(rows("SELECT * FROM collection_floor_history").empty());  // not a collection key
}

TEST_F(MarketStore, FloorHistoryRowFromStatistics) {
    struct Case {
        json result;
        std::string status;
        std::optional<std::string> amount;
        std::optional<std::string> currency;
    };
    // A row is observed only for a number above zero with a symbol that is not blank, where a
    // no-break space counts as blank too. The symbol is kept untrimmed, as " ETH " shows, and the
    // amount becomes text, so 3 gives "3". Malformed statistics give an unavailable row instead of
    // an error.
    const Case cases[] = {
        {stats(0), "no_listings", {}, {}},
        {stats(0.0), "no_listings", {}, {}},
        {stats("0.5"), "unavailable", {}, {}},
        {stats(-1), "unavailable", {}, {}},
        {stats(0.25, "ETH"), "observed", "0.25", "ETH"},
        {stats(3, " ETH "), "observed", "3", " ETH "},
        {stats(0.25, " "), "unavailable", {}, {}},
        {stats(0.25, "\u00a0"), "unavailable", {}, {}},
        {stats(0.25, nullptr), "unavailable", {}, {}},
        {json{{"total", {{"floor_price", 1}}}}, "unavailable", {}, {}},
        {json::array(), "unavailable", {}, {}},
        {json{{"total", nullptr}}, "unavailable", {}, {}},
    };
    for (const Case& c : cases) {
        const FloorHistoryEntry row = floor_history_row(c.result, 7);
        EXPECT_EQ(row.status, c.status) << c.result;
        EXPECT_EQ(row.amount, c.amount) << c.result;
        EXPECT_EQ(row.currency, c.currency) << c.result;
        EXPECT_EQ(row.provider, "opensea");
        EXPECT_EQ(row.observed_at, 7);
    }
}

TEST(MarketStoreRules, RequestKeysAndLinks) {
    // A collection slug has 1 to 120 letters, digits, "_" or "-". An nft key may be empty after
    // its prefix and is limited by total length: 4 + 508 = 512 passes, 513 does not.
    EXPECT_TRUE(is_valid_request_key("collection:abc_DEF-9"));
    EXPECT_TRUE(is_valid_request_key("collection:" + std::string(120, 'a')));
    EXPECT_TRUE(is_valid_request_key("nft:"));
    EXPECT_TRUE(is_valid_request_key("nft:" + std::string(508, 'x')));
    for (const std::string& key : {std::string("collection:"), "collection:" + std::string(121, 'a'),
                                   std::string("collection:a.b"), std::string("collection:a/b"),
                                   "nft:" + std::string(509, 'x'), std::string("stats:abc"), std::string("NFT:x")}) {
        EXPECT_FALSE(is_valid_request_key(key)) << key;
    }
    EXPECT_TRUE(is_valid_collection_link("ethereum:1:0xabc:1", "slug"));
    // The limit covers the whole asset id: 7 + 193 = 200 characters pass, 201 do not.
    EXPECT_TRUE(is_valid_collection_link("solana:" + std::string(193, 'z'), "slug"));
    EXPECT_FALSE(is_valid_collection_link("solana:" + std::string(194, 'z'), "slug"));
    EXPECT_FALSE(is_valid_collection_link("ethereum:137:0xabc:1", "slug"));
    EXPECT_FALSE(is_valid_collection_link("solana:x", ""));
    EXPECT_FALSE(is_valid_collection_link("solana:x", "a b"));
}

TEST_F(MarketStore, RefusedEntryStoresNothingOfThatWrite) {
    ASSERT_TRUE(open());
    ASSERT_TRUE(write(data({{"collection:keep", result(1, stats(1))}})));
    struct Case {
        json value;
        std::string_view error;
    };
    // Each case pairs an acceptable entry with a refused one, so a partly applied write would show
    // up as a collection:aaa row.
    const Case cases[] = {
        {data({{"collection:aaa", result(10, stats(2))}, {"collection:b.b", result(10, stats(2))}}), kInvalidMarketResult},
        {data({{"collection:aaa", result(10, stats(2))}, {"nft:x", result(10, {}, "OpenSea")}}), kInvalidMarketResult},
        {data({{"collection:aaa", result(10, stats(2))}}, {{"solana:a", "ok"}, {"ethereum:137:0x", "ok"}}), kInvalidMarketLink},
    };
    for (const Case& c : cases) {
        auto refused = write(c.value);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), c.error);
    }
    EXPECT_EQ(rows("SELECT request_key FROM market_results"), (std::vector<std::vector<std::string>>{{"collection:keep"}}));
    EXPECT_TRUE(rows("SELECT * FROM market_collection_links").empty());
    // The one observation is that of collection:keep; the refused writes added none.
    EXPECT_EQ(rows("SELECT count(*) FROM collection_floor_history")[0][0], "1");

    auto fraction = write(data({{"collection:aaa", result(1.5, stats(2))}}));
    ASSERT_FALSE(fraction);
    // A fractional time fails while the argument is decoded, hence the dispatcher's message
    // instead of kInvalidMarketResult.
    EXPECT_NE(fraction.error().find("invalid args `data` for command `market_store_write`"), std::string::npos);
}

TEST_F(MarketStore, LegacyImportedOnceLeavingOutEntriesTheStoreRefuses) {
    // A refused entry of the old cache must not block every open for good.
    auto imported = open(data({{"collection:ok", result(1, stats(1))}, {"bad key", result(1, stats(1))},
                               {"nft:x", result(1, stats(1), "OpenSea")}},
                              {{"solana:abc", "ok"}, {"ethereum:137:0xabc:1", "ok"}}));
    ASSERT_TRUE(imported) << imported.error();
    EXPECT_EQ(rows("SELECT name FROM market_migrations").size(), 1u);
    auto again = open(data({{"collection:new", result(1, stats(1))}}));
    ASSERT_TRUE(again);
    // The second cache is ignored as a whole: collection:new is valid, yet it does not appear.
    EXPECT_EQ(*again, *imported);
    EXPECT_EQ(*again, json::parse(R"({"results": {"collection:ok": {"provider": "opensea", "fetchedAt": 1,
        "result": {"total": {"floor_price": 1, "floor_price_symbol": "ETH"}}}}, "links": {"solana:abc": "ok"}})"));
}

TEST_F(MarketStore, FloorHistoryFollowsTheLinkOrderedByTimeThenProvider) {
    ASSERT_TRUE(open());
    EXPECT_EQ(*history("solana:none"), json::array());
    // collection:zzz has the earliest time, so it would come first if the history were not limited
    // to the linked slug.
    ASSERT_TRUE(write(data({{"collection:abc", result(300, stats(0.3))}, {"collection:zzz", result(50, stats(9))}},
                           {{"solana:item", "abc"}})));
    // Written later but observed earlier, and without repeating the link. The stored result stays
    // at 300, while the history gains a row that must sort first; its price of 0 makes it
    // no_listings.
    ASSERT_TRUE(write(data({{"collection:abc", result(100, stats(0))}})));
    // A second provider's row at the same time (written by an older version).
    auto db = open_store_database(m_app);
    ASSERT_TRUE(db);
    // Inserted after the opensea row of the same time, so only ordering by provider puts it ahead.
    ASSERT_TRUE(db->run("INSERT INTO collection_floor_history VALUES ('blur', 'abc', 300, 'unavailable', NULL, NULL)"));
    auto entries = history("solana:item");
    ASSERT_TRUE(entries) << entries.error();
    EXPECT_EQ(*entries, json::parse(R"([
        {"provider": "opensea", "observedAt": 100, "status": "no_listings", "amount": null, "currency": null},
        {"provider": "blur", "observedAt": 300, "status": "unavailable", "amount": null, "currency": null},
        {"provider": "opensea", "observedAt": 300, "status": "observed", "amount": "0.3", "currency": "ETH"}])"));
}

TEST_F(MarketStore, DamagedPayloadFailsTheLoad) {
    ASSERT_TRUE(open());
    auto db = open_store_database(m_app);
    ASSERT_TRUE(db);
    // json_valid accepts it, our reader does not (a lone surrogate escape).
    ASSERT_TRUE(db->run(R"(INSERT INTO market_results VALUES ('nft:x', 'opensea', 1, '"\ud800"'))"));
    // One unreadable row fails the whole open; it is not skipped as a refused legacy entry is.
    auto opened = open();
    ASSERT_FALSE(opened);
    EXPECT_NE(opened.error().find("parse error"), std::string::npos) << opened.error();
}

}  // namespace
}  // namespace zantro::stores
