/*
 * Saves observed floor prices through the command layer and checks which rows are accepted, what
 * is stored and what a read returns. An accepted row goes two ways: it becomes the current row for
 * its collection key, and it enters a history table under that key and its observation time. A
 * read answers with one object that maps collection keys to current rows. Observation times are
 * judged against the clock, so the fixture pins the clock before a test and gives it back
 * afterwards. The last test covers that clock by itself.
 */
#include "record_stores_fixture.h"

#include "market/collection_url.h"
#include "platform/clock.h"
#include "stores/zantro_ai_floor_store.h"

namespace zantro::stores {
namespace {

using nlohmann::json;
using testing::Arg;

// The pinned "now", in milliseconds since the Unix epoch. Time limits in the tests are offsets
// from it.
constexpr std::uint64_t kNow = 1'750'000'000'123;

// Builds a row that passes the checks as it stands, so a test changes only the field it is about.
// update() overwrites a field that exists and adds one that doesn't, which is how an unknown field
// gets in.
json floor_row(json changes = json::object()) {
    json row{{"key", R"(["bitcoin","nodemonkes"])"},
             {"amount", 0.0123},
             {"currency", "BTC"},
             {"sourceUrl", "https://gamma.io/ordinals/collections/nodemonkes"},
             {"observedAt", kNow},
             {"evidence", "Floor 0.0123 BTC"}};
    row.update(changes);
    return row;
}

class ZantroAiFloorStore : public testing::RecordStoresFixture {
protected:
    void SetUp() override {
        RecordStoresFixture::SetUp();
        platform::set_clock_source(
            [] { return std::chrono::system_clock::time_point(std::chrono::milliseconds(kNow)); });
    }
    void TearDown() override {
        // The clock source outlives the test object, so leaving it pinned would carry kNow into
        // later tests in the same process. An empty source brings back the system clock.
        platform::set_clock_source({});
        RecordStoresFixture::TearDown();
    }
    Result<json> save(json row) { return call("zantro_ai_floor_save", {Arg{"row", std::move(row)}}); }
    Result<json> read() { return call("zantro_ai_floors_read", {}); }
};

TEST_F(ZantroAiFloorStore, TablesAsDeclared) {
    // A read on a new database is enough to make both tables; no save has to come first.
    ASSERT_TRUE(read());
    EXPECT_EQ(columns("zantro_ai_floors"), (std::vector<std::string>{"collection_key TEXT 0 1", "payload TEXT 1 0"}));
    EXPECT_EQ(columns("zantro_ai_floor_history"),
              (std::vector<std::string>{"collection_key TEXT 1 1", "observed_at INTEGER 1 2", "payload TEXT 1 0"}));
}

// Pairs of values on either side of a limit. An observation may lie 60 s ahead of the clock but
// not 61 s, and 300 s behind it but not 301 s. Evidence may have 500 bytes but not 501. A key that
// is not a JSON array of strings gets kInvalidCollectionKey; a proper array with the wrong chain,
// length or name gets kInvalidAiFloor. For the key size, the fixed text around the name takes 14
// bytes, so 498 letters make 512 and 499 make 513.
TEST_F(ZantroAiFloorStore, ObservationBounds) {
    const std::string evidence500(500, 'e');
    std::string two_byte200;
    for (int i = 0; i < 200; ++i) two_byte200 += "é";
    struct Case {
        json changes;
        std::string_view error;  // empty: accepted
    };
    const Case cases[] = {
        {{{"amount", 21'000'000}}, ""},
        {{{"amount", 21'000'000.000001}}, kInvalidAiFloor},
        {{{"amount", 0}}, kInvalidAiFloor},
        {{{"amount", -0.5}}, kInvalidAiFloor},
        {{{"amount", 1e-8}}, ""},
        {{{"currency", "btc"}}, kInvalidAiFloor},
        {{{"currency", "BTC "}}, kInvalidAiFloor},
        {{{"evidence", evidence500}}, ""},
        {{{"evidence", evidence500 + "e"}}, kInvalidAiFloor},
        {{{"evidence", two_byte200}}, ""},
        {{{"evidence", ""}}, kInvalidAiFloor},
        {{{"observedAt", kNow + 60'000}}, ""},
        {{{"observedAt", kNow + 61'000}}, kInvalidAiFloor},
        {{{"observedAt", kNow - 300'000}}, ""},
        {{{"observedAt", kNow - 301'000}}, kInvalidAiFloor},
        {{{"observedAt", 0}}, kInvalidAiFloor},
        {{{"key", R"(["bitcoin","x"])"}}, ""},
        {{{"key", R"(["bitcoin",""])"}}, kInvalidAiFloor},
        {{{"key", R"(["ethereum","x"])"}}, kInvalidAiFloor},
        {{{"key", R"(["bitcoin","x","y"])"}}, kInvalidAiFloor},
        {{{"key", "[\"bitcoin\",\"" + std::string(498, 'k') + "\"]"}}, ""},  // 512 bytes
        {{{"key", "[\"bitcoin\",\"" + std::string(499, 'k') + "\"]"}}, kInvalidAiFloor},
        {{{"key", R"("bitcoin")"}}, kInvalidCollectionKey},
        {{{"key", R"([1, 2])"}}, kInvalidCollectionKey},
        {{{"key", "not json"}}, kInvalidCollectionKey},
        // The address rule runs first, whatever else is wrong.
        {{{"sourceUrl", "https://example.com/collections/x"}, {"key", "bad"}}, market::kUnsupportedMarketplace},
    };
    // The cases share one database. Several accepted rows repeat the default key at kNow, so a
    // save must also succeed when the history already has that key and time.
    for (const Case& c : cases) {
        auto result = save(floor_row(c.changes));
        if (c.error.empty()) {
            EXPECT_TRUE(result) << c.changes << ": " << result.error();
        } else {
            ASSERT_FALSE(result) << c.changes;
            EXPECT_EQ(result.error(), c.error) << c.changes;
        }
    }
}

TEST_F(ZantroAiFloorStore, RefusedRowsStoreNothing) {
    EXPECT_FALSE(save(floor_row({{"amount", 0}})));
    EXPECT_FALSE(std::filesystem::exists(database_file()));  // checks run before the store opens
    ASSERT_TRUE(save(floor_row()));
    EXPECT_FALSE(save(floor_row({{"evidence", ""}})));
    // Still the one row from the good save: the refused row with no evidence added nothing.
    EXPECT_EQ(rows("SELECT count(*) FROM zantro_ai_floor_history")[0][0], "1");

    // Unlike the media record decoder, this one refuses fields it does not know.
    auto extra = save(floor_row({{"note", "x"}}));
    ASSERT_FALSE(extra);
    EXPECT_NE(extra.error().find("unknown field `note`"), std::string::npos) << extra.error();
    // A negative time already fails while the argument is decoded, so the error names `row`
    // instead of giving the floor message.
    auto negative = save(floor_row({{"observedAt", -1}}));
    ASSERT_FALSE(negative);
    EXPECT_NE(negative.error().find("invalid args `row`"), std::string::npos);
}

TEST_F(ZantroAiFloorStore, LatestSaveIsCurrentAndHistoryKeepsFirstOfATime) {
    ASSERT_TRUE(save(floor_row({{"amount", 0.1}, {"observedAt", kNow - 1000}})));
    ASSERT_TRUE(save(floor_row({{"amount", 0.2}, {"observedAt", kNow - 2000}})));  // older, still current
    ASSERT_TRUE(save(floor_row({{"amount", 0.3}, {"observedAt", kNow - 2000}})));
    auto floors = read();
    ASSERT_TRUE(floors) << floors.error();
    ASSERT_EQ(floors->size(), 1u);
    EXPECT_EQ((*floors)[R"(["bitcoin","nodemonkes"])"]["amount"], 0.3);
    EXPECT_EQ(rows("SELECT observed_at, json_extract(payload, '$.amount') FROM zantro_ai_floor_history ORDER BY observed_at"),
              (std::vector<std::vector<std::string>>{{std::to_string(kNow - 2000), "0.2"},
                                                     {std::to_string(kNow - 1000), "0.1"}}));
    // The payload is the record in its fixed field order.
    EXPECT_EQ(rows("SELECT payload FROM zantro_ai_floors")[0][0],
              R"({"key":"[\"bitcoin\",\"nodemonkes\"]","amount":0.3,"currency":"BTC",)"
              R"("sourceUrl":"https://gamma.io/ordinals/collections/nodemonkes","observedAt":)" +
                  std::to_string(kNow - 2000) + R"(,"evidence":"Floor 0.0123 BTC"})");
}

TEST_F(ZantroAiFloorStore, ReadOrdersKeysAndFailsWholeOnDamage) {
    ASSERT_TRUE(save(floor_row({{"key", R"(["bitcoin","zeta"])"}})));
    ASSERT_TRUE(save(floor_row({{"key", R"(["bitcoin","alpha"])"}})));
    auto floors = read();
    ASSERT_TRUE(floors);
    EXPECT_EQ(floors->begin().key(), R"(["bitcoin","alpha"])");

    // A direct connection gets around the checks in save, so damaged payloads can be planted in
    // the table. One bad row makes the whole read fail, although the two good rows are still
    // there.
    auto db = open_store_database(m_app);
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->run("INSERT INTO zantro_ai_floors VALUES ('k', '{\"key\": \"k\"} trailing')"));
    EXPECT_FALSE(read());
    ASSERT_TRUE(db->run("UPDATE zantro_ai_floors SET payload = '{\"key\": \"k\"}' WHERE collection_key = 'k'"));
    auto missing = read();
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("missing field `amount`"), std::string::npos);
    // White space after the object is fine.
    const std::string stored = rows("SELECT payload FROM zantro_ai_floors WHERE collection_key = '[\"bitcoin\",\"zeta\"]'")[0][0];
    // Row k now carries the payload of zeta plus white space. The read accepts it even though the
    // key inside the payload is not the row's own.
    ASSERT_TRUE(db->run("UPDATE zantro_ai_floors SET payload = ?1 WHERE collection_key = 'k'", stored + " \n"));
    EXPECT_TRUE(read());
}

TEST_F(ZantroAiFloorStore, ClockBeforeEpochIsReported) {
    platform::set_clock_source([] { return std::chrono::system_clock::time_point(std::chrono::milliseconds(-5)); });
    auto result = save(floor_row());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), platform::kClockBeforeEpoch);
}

TEST(Clock, WholeMillisecondsRoundedDown) {
    platform::set_clock_source(
        [] { return std::chrono::system_clock::time_point(std::chrono::nanoseconds(1'234'999'999)); });
    EXPECT_EQ(*platform::current_time_millis(), 1234u);
    platform::set_clock_source([] { return std::chrono::system_clock::time_point(); });
    EXPECT_EQ(*platform::current_time_millis(), 0u);
    platform::set_clock_source({});
    const auto now = platform::current_time_millis();
    ASSERT_TRUE(now);
    EXPECT_GT(*now, 1'600'000'000'000u);  // the system clock again
}

}  // namespace
}  // namespace zantro::stores
