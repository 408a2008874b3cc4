/*
 * Covers the store for transactions and the assets linked to them, plus the money rule it applies
 * to amounts. An open creates two tables and imports a legacy list once; a save inserts or updates
 * one transaction. Both return the full list. An id is trimmed and, depending on the chain,
 * lower-cased before it is used as a key, so different spellings can meet in one row. Amounts are
 * checked before writing, and CHECKs in the table guard chain and badge.
 */
#include "record_stores_fixture.h"

#include "stores/asset_transaction_store.h"

namespace zantro::stores {
namespace {

using nlohmann::json;
using testing::Arg;

// The defaults form a record that passes the checks, so a test spells out just the fields it is
// about. An empty assets list is valid and is stored as a transaction without links.
json transaction(std::string id, std::string chain, std::vector<std::string> assets, std::string amount = "1.00",
                 std::string currency = "USD", std::string badge = "none") {
    return json{{"id", id}, {"chain", chain}, {"assetIds", assets}, {"badge", badge}, {"amount", amount},
                {"currency", currency}};
}

class AssetTransactionStore : public testing::RecordStoresFixture {
protected:
    Result<json> open(json legacy = json::array()) {
        return call("asset_transaction_store_open",
                    {Arg{"legacy", std::move(legacy)}});
    }
    Result<json> save(json record) {
        return call("asset_transaction_store_save", {Arg{"record", std::move(record)}});
    }
    // Sorting by rowid gives the order of first insertion, which makes it visible whether a later
    // save updated a row in place or added a new one.
    std::vector<std::vector<std::string>> stored() { return rows("SELECT chain, id, amount FROM asset_transactions ORDER BY rowid"); }
};

TEST(AssetTransactionAmount, MoneyRuleByCurrency) {
    struct Case {
        const char* amount;
        const char* currency;
        bool valid;
    };
    // These strings need names because Case holds bare pointers from c_str; a temporary would be
    // gone before the loop reads it.
    const std::string forty(40, '9');
    const std::string eth18 = "0." + std::string(18, '1');
    const std::string eth19 = "0." + std::string(19, '1');
    // The number of decimals depends on the currency. The cases mark the edge for BTC at 8, SOL at
    // 9 and ETH at 18, with one more refused; USD and EUR refuse three. Currency codes are matched
    // exactly, so usd fails like the unknown GBP. Unlike a planned price, an amount may not be
    // empty.
    const Case cases[] = {
        {"0", "USD", true},      {"0.00", "USD", true},  {"007.5", "USD", true},  {"1.234", "USD", false},
        {"1.234", "EUR", false}, {"1.234", "BTC", true}, {"1.12345678", "BTC", true},
        {"1.123456789", "BTC", false}, {"1.123456789", "SOL", true}, {"1.1234567891", "SOL", false},
        {eth18.c_str(), "ETH", true}, {eth19.c_str(), "ETH", false}, {forty.c_str(), "USD", true},
        {"1.", "USD", false},    {".5", "USD", false},   {"-1", "USD", false},    {"1e3", "USD", false},
        {"1,5", "USD", false},   {" 1", "USD", false},   {"1 ", "USD", false},    {"1.2.3", "BTC", false},
        {"", "USD", false},      {"+1", "USD", false},   {"1", "usd", false},     {"1", "GBP", false},
        {"１", "USD", false},  // a full-width digit is not an ASCII digit
    };
    for (const Case& c : cases) EXPECT_EQ(is_valid_amount(c.amount, c.currency), c.valid) << c.amount << " " << c.currency;
    // Forty digits passed above and 41 fail, so the length is limited even where the decimals are
    // in order.
    EXPECT_FALSE(is_valid_amount(forty + "9", "USD"));
}

TEST_F(AssetTransactionStore, TablesAndMarkerAsDeclared) {
    ASSERT_TRUE(open());
    // The key is chain plus id, so the same id may exist once on every chain.
    EXPECT_EQ(columns("asset_transactions"),
              (std::vector<std::string>{"chain TEXT 1 1", "id TEXT 1 2", "badge TEXT 1 0", "amount TEXT 1 0",
                                        "currency TEXT 1 0"}));
    EXPECT_EQ(columns("asset_transaction_assets"),
              (std::vector<std::string>{"chain TEXT 1 1", "transaction_id TEXT 1 2", "asset_id TEXT 1 3"}));
    // The two rows describe one foreign key over two columns, listed in the order of its parts.
    // With NO ACTION, a transaction that still has links cannot be deleted.
    EXPECT_EQ(rows("SELECT \"table\", \"from\", \"to\", on_delete FROM pragma_foreign_key_list('asset_transaction_assets') ORDER BY seq"),
              (std::vector<std::vector<std::string>>{{"asset_transactions", "chain", "chain", "NO ACTION"},
                                                     {"asset_transactions", "transaction_id", "id", "NO ACTION"}}));
    EXPECT_TRUE(migration_marked("asset-transactions-webview-v1"));
}

TEST_F(AssetTransactionStore, IdsFoldPerChain) {
    ASSERT_TRUE(open());
    // Five saves make four rows. On bitcoin, ABCD and the padded abcd both become abcd and share a
    // row; on solana case is significant, so the two spellings stay apart; ethereum has its own
    // abcd, since chain is part of the key.
    ASSERT_TRUE(save(transaction("ABCD", "bitcoin", {"a"})));
    ASSERT_TRUE(save(transaction("  abcd\t", "bitcoin", {"b"})));
    ASSERT_TRUE(save(transaction("ABCD", "solana", {"a"})));
    ASSERT_TRUE(save(transaction("abcd", "solana", {"a"})));
    auto list = save(transaction("abcd", "ethereum", {}));
    ASSERT_TRUE(list) << list.error();
    EXPECT_EQ(stored(), (std::vector<std::vector<std::string>>{{"bitcoin", "abcd", "1.00"},
                                                               {"solana", "ABCD", "1.00"},
                                                               {"solana", "abcd", "1.00"},
                                                               {"ethereum", "abcd", "1.00"}}));
    // The shared bitcoin row holds the assets of both saves, a from the first and b from the
    // second.
    EXPECT_EQ((*list)[0]["assetIds"], json({"a", "b"}));

    // Full Unicode lower-casing: İ gains a combining dot, a final Σ becomes ς;
    // ß has no single lower-case change.
    auto unicode = save(transaction("İΟΣ ẞ", "ethereum", {}));
    ASSERT_TRUE(unicode) << unicode.error();
    EXPECT_EQ(unicode->back()["id"], "i̇ος ß");
}

TEST_F(AssetTransactionStore, IdLengthInUtf16Units) {
    ASSERT_TRUE(open());
    std::string max_bmp(160, 'a');
    std::string astral;  // U+1F600 counts two units
    // Eighty of these make exactly 160 units, the same length as the 160 letters, though they take
    // 320 bytes in UTF-8. One more letter on either string makes 161 and is refused.
    for (int i = 0; i < 80; ++i) astral += "😀";
    EXPECT_TRUE(save(transaction(max_bmp, "bitcoin", {})));
    EXPECT_TRUE(save(transaction(astral, "solana", {})));
    // The last two ids are empty once trimmed and get the same message as those that are too long.
    for (const std::string& refused : {max_bmp + "a", astral + "a", std::string(" \t\u3000 "), std::string()}) {
        auto result = save(transaction(refused, "bitcoin", {}));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), kEnterTransactionId);
    }
}

TEST_F(AssetTransactionStore, LaterSaveUpdatesInPlaceAndLinksOnlyGrow) {
    ASSERT_TRUE(open());
    // The asset is named twice in one record and still yields a single link.
    ASSERT_TRUE(save(transaction("t1", "bitcoin", {"item-1", "item-1"}, "0.5", "BTC")));
    ASSERT_TRUE(save(transaction("t2", "ethereum", {"item-9"})));
    // T1 folds to t1 and finds the first row. Badge and amount are replaced, but item-1 stays
    // linked although this record does not name it, and the row keeps its place ahead of t2.
    auto list = save(transaction("T1", "bitcoin", {"item-2"}, "0.75", "BTC", "sold"));
    ASSERT_TRUE(list) << list.error();
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0], json::parse(R"({"id":"t1","chain":"bitcoin","assetIds":["item-1","item-2"],
                                         "badge":"sold","amount":"0.75","currency":"BTC"})"));
    EXPECT_EQ((*list)[1]["id"], "t2");
}

TEST_F(AssetTransactionStore, RefusedSaveWritesNothing) {
    ASSERT_TRUE(open());
    ASSERT_TRUE(save(transaction("t1", "bitcoin", {"a"}, "1", "BTC")));
    struct Case {
        json record;
        std::string error;
    };
    // The cases that reuse t1 carry asset b and differ from the stored record, so a partial write
    // would show as a changed column or an extra link. The first two fail the amount rule; the
    // last two have valid amounts and fail a CHECK in the table.
    const Case cases[] = {
        {transaction("t1", "bitcoin", {"b"}, "1.5", "usd"), std::string(kInvalidTransactionAmount)},
        {transaction("t1", "bitcoin", {"b"}, "1.123", "USD"), std::string(kInvalidTransactionAmount)},
        {transaction("t9", "tron", {"b"}), "CHECK constraint failed: chain IN ('bitcoin', 'ethereum', 'solana')"},
        {transaction("t1", "bitcoin", {"b"}, "1", "BTC", "bought"), "CHECK constraint failed: badge IN ('sold', 'none')"},
    };
    for (const Case& c : cases) {
        auto result = save(c.record);
        ASSERT_FALSE(result) << c.record;
        EXPECT_EQ(result.error(), c.error);
    }
    EXPECT_EQ(rows("SELECT chain, id, badge, amount, currency FROM asset_transactions"),
              (std::vector<std::vector<std::string>>{{"bitcoin", "t1", "none", "1", "BTC"}}));
    EXPECT_EQ(rows("SELECT asset_id FROM asset_transaction_assets"), (std::vector<std::vector<std::string>>{{"a"}}));

    // assetIds may be an empty list but may not be left out.
    auto missing_key = save(json{{"id", "x"}, {"chain", "bitcoin"}, {"badge", "none"}, {"amount", "1"}, {"currency", "BTC"}});
    ASSERT_FALSE(missing_key);
    EXPECT_NE(missing_key.error().find("missing field `assetIds`"), std::string::npos);
}

TEST_F(AssetTransactionStore, SaveBeforeOpenNeedsTheTables) {
    auto early = save(transaction("t1", "bitcoin", {}));
    ASSERT_FALSE(early);
    EXPECT_EQ(early.error(), "no such table: asset_transactions");
}

TEST_F(AssetTransactionStore, LegacyImportIsAllOrNothingThenIgnored) {
    // 1.999 has three decimals and USD does not allow that. The bad record sits in the middle, so
    // the zero count shows that a1, valid and ahead of it, was not kept either.
    json bad = json::array({transaction("a1", "bitcoin", {"x"}), transaction("a2", "bitcoin", {"y"}, "1.999"),
                            transaction("a3", "bitcoin", {})});
    auto refused = open(bad);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), kInvalidTransactionAmount);
    EXPECT_FALSE(migration_marked("asset-transactions-webview-v1"));
    EXPECT_EQ(row_count("asset_transactions"), 0u);

    // Mending that one amount is enough: no marker was set, so the same list now imports
    // completely.
    bad[1]["amount"] = "1.99";
    auto imported = open(bad);
    ASSERT_TRUE(imported) << imported.error();
    ASSERT_EQ(imported->size(), 3u);
    EXPECT_EQ((*imported)[2]["assetIds"], json::array());

    auto ignored = open(json::array({transaction("b1", "bitcoin", {})}));
    ASSERT_TRUE(ignored);
    EXPECT_EQ(*ignored, *imported);
}

// Older lists kept ids as typed: the import folds them as a save would, so a
// legacy "ABCD" and a later save of "abcd" are one transaction, not two.
TEST_F(AssetTransactionStore, LegacyIdsFoldLikeSaves) {
    // The first two entries become one transaction: the later amount, 2, replaces 1, and the links
    // of both are joined as x and y. SoLid keeps its capitals because solana ids are not
    // lower-cased.
    auto imported = open(json::array({transaction(" ABCD ", "bitcoin", {"x"}, "1", "BTC"),
                                      transaction("abcd", "bitcoin", {"y"}, "2", "BTC"),
                                      transaction("SoLid", "solana", {"z"}, "3", "SOL")}));
    ASSERT_TRUE(imported) << imported.error();
    ASSERT_EQ(imported->size(), 2u);
    EXPECT_EQ((*imported)[0], json::parse(R"({"id":"abcd","chain":"bitcoin","assetIds":["x","y"],
                                             "badge":"none","amount":"2","currency":"BTC"})"));
    EXPECT_EQ((*imported)[1]["id"], "SoLid");
    // A save after the import lands on the imported row, so the list stays at two entries and w
    // joins the links.
    auto saved = save(transaction("ABCD", "bitcoin", {"w"}, "3", "BTC"));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->size(), 2u);
    EXPECT_EQ((*saved)[0]["assetIds"], json({"x", "y", "w"}));
}

}  // namespace
}  // namespace zantro::stores
