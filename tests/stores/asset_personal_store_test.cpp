/*
 * Checks the store that keeps a planned price, currency and royalty per asset, along with its rule
 * for decimal text. An open creates the table, imports a legacy map once and returns the records;
 * a save writes one asset's record. Bad input is stopped at two levels with different messages:
 * the save's own check covers the id and the numbers, and a CHECK in the table covers the
 * currency.
 */
#include "record_stores_fixture.h"

#include "stores/asset_personal_store.h"

namespace zantro::stores {
namespace {

using nlohmann::json;
using testing::Arg;

// The numbers travel as text and come back with the spelling they were given, so 9.99 is stored as
// those four characters with no rounding.
json record(std::string price, std::string currency, std::string royalty) {
    return json{{"plannedPrice", price}, {"currency", currency}, {"royaltyPercent", royalty}};
}

class AssetPersonalStore : public testing::RecordStoresFixture {
protected:
    Result<json> open(json legacy = json::object()) {
        return call("asset_personal_store_open", {Arg{"legacy", std::move(legacy)}});
    }
    Result<json> save(const std::string& asset_id, json value) {
        return call("asset_personal_store_save", {Arg{"assetId", asset_id}, Arg{"record", std::move(value)}});
    }
};

TEST(AssetPersonalDecimal, DecimalTextRule) {
    // Empty text counts as valid, meaning no value was entered. Otherwise the rule wants digits on
    // both sides of a point; leading zeros, as in 007, are fine.
    for (const char* valid : {"", "12", "0.5", "007", "100.0001", "0.000"}) EXPECT_TRUE(is_decimal_text(valid)) << valid;
    for (const char* invalid : {".5", "5.", "1,5", "-1", "1e3", " 1", "1 ", "1.2.3", "+1", "inf", "NaN"}) {
        EXPECT_FALSE(is_decimal_text(invalid)) << invalid;
    }
    EXPECT_FALSE(is_decimal_text(std::string(400, '9')));  // beyond a double: not finite
}

TEST_F(AssetPersonalStore, TableAndMarkerAsDeclared) {
    ASSERT_TRUE(open());
    // asset_id reads 0 1: it is the primary key but carries no NOT NULL of its own, unlike the
    // other three columns.
    EXPECT_EQ(columns("asset_personal_records"),
              (std::vector<std::string>{"asset_id TEXT 0 1", "planned_price TEXT 1 0", "currency TEXT 1 0",
                                        "royalty_percent TEXT 1 0"}));
    EXPECT_TRUE(migration_marked("asset-personal-webview-v1"));
}

TEST_F(AssetPersonalStore, ImportsOnceThenIgnoresLegacy) {
    auto first = open(json{{"asset-1", record("1.5", "ETH", "5")}});
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(*first, json::parse(R"({"asset-1": {"plannedPrice": "1.5", "currency": "ETH", "royaltyPercent": "5"}})"));
    auto second = open(json{{"asset-2", record("2", "BTC", "")}});
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, *first);
}

TEST_F(AssetPersonalStore, LegacyWithBadCurrencyImportsNothing) {
    // Record a is valid and b is not, so a row count of zero shows that the import stands or falls
    // as a whole.
    auto refused = open(json{{"a", record("1", "BTC", "1")}, {"b", record("1", "GBP", "1")}});
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("CHECK constraint failed"), std::string::npos) << refused.error();
    EXPECT_FALSE(migration_marked("asset-personal-webview-v1"));
    EXPECT_EQ(row_count("asset_personal_records"), 0u);

    auto missing = open(json{{"a", json{{"plannedPrice", "1"}, {"currency", "BTC"}}}});
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("missing field `royaltyPercent`"), std::string::npos);
}

TEST_F(AssetPersonalStore, SaveChecksThenUpserts) {
    ASSERT_TRUE(open());
    // Price and royalty may both be empty, and a royalty of exactly 100 passes; 100.0001 is
    // refused below, so the upper bound is inclusive.
    EXPECT_TRUE(save("a", record("", "USD", "")));
    EXPECT_TRUE(save("b", record("3", "SOL", "100")));
    struct Case {
        std::string asset_id;
        json value;
    };
    // An empty id, a malformed number, a negative price and a royalty above the bound all give the
    // same message, so the caller cannot tell from it which field was wrong.
    const Case refused[] = {
        {"", record("1", "BTC", "1")},          {"a", record("1.", "BTC", "1")},
        {"a", record("1", "BTC", "100.0001")}, {"a", record("-1", "BTC", "1")},
        {"a", record("1", "BTC", "1,5")},
    };
    for (const Case& c : refused) {
        auto result = save(c.asset_id, c.value);
        ASSERT_FALSE(result) << c.value;
        EXPECT_EQ(result.error(), kInvalidPersonalRecord);
    }
    // GBP gets past the check that gave the message above and fails in the table, hence the SQLite
    // text.
    auto gbp = save("a", record("1", "GBP", "1"));
    ASSERT_FALSE(gbp);
    EXPECT_NE(gbp.error().find("CHECK constraint failed"), std::string::npos);

    // A second save for a replaces the three values in its row, so the table still holds two rows
    // and not three.
    ASSERT_TRUE(save("a", record("9.99", "EUR", "2.5")));
    EXPECT_EQ(rows("SELECT asset_id, planned_price, currency, royalty_percent FROM asset_personal_records ORDER BY asset_id"),
              (std::vector<std::vector<std::string>>{{"a", "9.99", "EUR", "2.5"}, {"b", "3", "SOL", "100"}}));
}

TEST_F(AssetPersonalStore, SaveBeforeOpenNeedsTheTable) {
    // The record itself is valid, so the error can come only from the absent table: a save does
    // not create it.
    auto early = save("a", record("1", "BTC", "1"));
    ASSERT_FALSE(early);
    EXPECT_EQ(early.error(), "no such table: asset_personal_records");
}

}  // namespace
}  // namespace zantro::stores
