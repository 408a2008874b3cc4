/*
 * Runs the category store through its open and edit commands and checks both the JSON they return
 * and the rows they leave in the database. An open creates the tables and takes in a legacy object
 * once; after that, edits add, assign or remove names, and a successful open or edit returns the
 * whole state as categories plus assetCategories. The tests that edit call open first, since the
 * edits work on the tables it sets up. Two free functions, one folding white space and one
 * comparing names without regard to case, are also tested directly.
 */
#include "record_stores_fixture.h"

#include "stores/asset_category_store.h"

namespace zantro::stores {
namespace {

using nlohmann::json;
using testing::Arg;

class AssetCategoryStore : public testing::RecordStoresFixture {
protected:
    // The default carries both keys, empty, because a legacy object without assetCategories is
    // refused as a missing field.
    Result<json> open(json legacy = json::parse(R"({"categories": [], "assetCategories": {}})")) {
        return call("asset_category_store_open", {Arg{"legacy", std::move(legacy)}});
    }
    Result<json> edit(json edit) { return call("asset_category_store_edit", {Arg{"edit", std::move(edit)}}); }
    Result<json> add(const std::string& name) { return edit(json{{"kind", "add"}, {"name", name}}); }
    Result<json> assign(const std::string& item, const std::string& name, bool assigned) {
        return edit(json{{"kind", "assign"}, {"itemId", item}, {"name", name}, {"assigned", assigned}});
    }
};

TEST_F(AssetCategoryStore, TablesAndMarkerAsDeclared) {
    ASSERT_TRUE(open());
    EXPECT_EQ(columns("asset_categories"), (std::vector<std::string>{"name TEXT 1 1"}));
    // The key covers asset and category together, in that order, so an asset can hold several
    // categories but the same pair just once.
    EXPECT_EQ(columns("asset_category_assignments"),
              (std::vector<std::string>{"asset_id TEXT 1 1", "category_name TEXT 1 2"}));
    EXPECT_EQ(rows("SELECT \"table\", \"from\", \"to\", on_delete FROM pragma_foreign_key_list('asset_category_assignments')"),
              (std::vector<std::vector<std::string>>{{"asset_categories", "category_name", "name", "CASCADE"}}));
    EXPECT_TRUE(migration_marked("asset-categories-webview-v1"));
}

TEST_F(AssetCategoryStore, ImportsOnceWithAssetsInByteOrder) {
    // The unknown key extra is accepted and dropped: it is absent from the state returned below.
    auto first = open(json::parse(R"({"categories": ["Art", "Gaming"],
        "assetCategories": {"b-item": ["Gaming"], "a-item": ["Art", "Gaming"]}, "extra": true})"));
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(*first, json::parse(R"({"categories": ["Art", "Gaming"],
        "assetCategories": {"a-item": ["Art", "Gaming"], "b-item": ["Gaming"]}})"));
    // The returned object cannot prove the insertion order, because nlohmann::json sorts object
    // keys itself. Reading by rowid does: the two links of a-item were written before the one of
    // b-item.
    EXPECT_EQ(rows("SELECT asset_id FROM asset_category_assignments ORDER BY rowid"),
              (std::vector<std::vector<std::string>>{{"a-item"}, {"a-item"}, {"b-item"}}));
    // A different legacy object on the second open changes nothing, so Other does not appear and
    // the first state comes back.
    auto second = open(json::parse(R"({"categories": ["Other"], "assetCategories": {}})"));
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, *first);
}

TEST_F(AssetCategoryStore, InconsistentLegacyImportsNothing) {
    // The first object lists Art twice. The second assigns Music, which is not among its
    // categories, and does so after a valid link for a, so the zero counts below show that the
    // rows already accepted are undone too.
    for (const char* legacy : {R"({"categories": ["Art", "Art"], "assetCategories": {}})",
                               R"({"categories": ["Art"], "assetCategories": {"a": ["Art"], "b": ["Music"]}})"}) {
        auto refused = open(json::parse(legacy));
        ASSERT_FALSE(refused) << legacy;
        EXPECT_EQ(row_count("asset_categories"), 0u);
        EXPECT_EQ(row_count("asset_category_assignments"), 0u);
        EXPECT_FALSE(migration_marked("asset-categories-webview-v1"));
    }
    auto missing = open(json::parse(R"({"categories": []})"));
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("missing field `assetCategories`"), std::string::npos);
}

TEST(AssetCategoryName, FoldsWhiteSpaceAndComparesFullLowerCase) {
    // Both ends are trimmed, the ideographic space U+3000 included, and the inner run of space,
    // tab, no-break space and space becomes one space.
    EXPECT_EQ(fold_category_name("  Pixel \t\u00a0 Art\u3000"), "Pixel Art");
    // A name made of nothing but Unicode white space folds to empty, which is what lets an add
    // refuse it by length.
    EXPECT_EQ(fold_category_name("\u2028\u205f"), "");
    struct Case {
        const char* existing;
        const char* candidate;
        bool taken;
    };
    // Names are lower-cased, not case-folded. STRASSE becomes strasse, which differs from straße,
    // so both may exist. İ becomes i plus a combining dot, so it matches the spelling that has the
    // dot and not plain istanbul.
    const Case cases[] = {
        {"pixel art", "PIXEL ART", true}, {"äpfel", "ÄPFEL", true},
        // A word-final Σ lower-cases to ς, not σ.
        {"ΟΔΟΣ", "οδος", true},           {"ΟΔΟΣ", "οδοσ", false},
        {"İstanbul", "i̇stanbul", true}, {"İstanbul", "istanbul", false},
        {"STRASSE", "straße", false},   {"Straße", "STRAßE", true},  {"😀 Fun", "😀 FUN", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(category_name_taken({c.existing}, c.candidate), c.taken) << c.existing << " / " << c.candidate;
    }
}

TEST_F(AssetCategoryStore, AddChecksLengthAndDuplicates) {
    ASSERT_TRUE(open());
    auto added = add("  Pixel   Art ");
    ASSERT_TRUE(added) << added.error();
    EXPECT_EQ((*added)["categories"], json({"Pixel Art"}));

    // 𝔸 lies outside the basic plane and takes two UTF-16 units. 24 of them make 48 units and
    // pass, while 25 make 50 and fail, the same limit that 48 and 49 ASCII letters show. Counting
    // UTF-8 bytes would refuse the 24, which take 96.
    std::string astral24, astral25;
    for (int i = 0; i < 24; ++i) astral24 += "𝔸";
    astral25 = astral24 + "𝔸";
    struct Case {
        std::string name;
        std::string error;  // empty: accepted
    };
    // The order of the cases matters, because accepted names stay in the store: ärger is refused
    // only because ÄRGER was added just before it, and pixel art clashes with the name added
    // above.
    const Case cases[] = {
        {"pixel art", std::string(kCategoryExists)},
        {"ÄRGER", ""},
        {"ärger", std::string(kCategoryExists)},
        {std::string(48, 'x'), ""},
        {std::string(49, 'y'), std::string(kCategoryNameLength)},
        {astral24, ""},
        {astral25, std::string(kCategoryNameLength)},
        {" \t ", std::string(kCategoryNameLength)},
        {"", std::string(kCategoryNameLength)},
    };
    for (const Case& c : cases) {
        auto result = add(c.name);
        if (c.error.empty()) {
            EXPECT_TRUE(result) << c.name << ": " << result.error();
        } else {
            ASSERT_FALSE(result) << c.name;
            EXPECT_EQ(result.error(), c.error);
        }
    }
    // The four rows are Pixel Art, ÄRGER, the 48 letters and the 24 astral characters; no refused
    // name left a row.
    EXPECT_EQ(rows("SELECT count(*) FROM asset_categories")[0][0], "4");
}

TEST_F(AssetCategoryStore, AssignKeepsFirstPlaceAndRemoveCascades) {
    ASSERT_TRUE(open());
    ASSERT_TRUE(add("Art"));
    ASSERT_TRUE(add("Music"));
    ASSERT_TRUE(assign("item-1", "Art", true));
    ASSERT_TRUE(assign("item-1", "Music", true));
    ASSERT_TRUE(assign("item-2", "Music", true));
    // Assigning a link that already exists succeeds and leaves the list as it was, with Art still
    // ahead of Music.
    auto again = assign("item-1", "Art", true);
    ASSERT_TRUE(again);
    EXPECT_EQ((*again)["assetCategories"]["item-1"], json({"Art", "Music"}));

    // Taking away a link that does not exist is no error, and item-3 gains no empty entry in the
    // result.
    auto unchanged = assign("item-3", "Art", false);
    ASSERT_TRUE(unchanged);
    EXPECT_EQ(*unchanged, *again);

    // An unknown category is stopped by the foreign key, and SQLite's own text reaches the caller.
    // This relies on foreign keys being switched on for the connection.
    auto missing = assign("item-1", "Nope", true);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "FOREIGN KEY constraint failed");

    auto no_item = assign("", "Art", true);
    ASSERT_FALSE(no_item);
    EXPECT_EQ(no_item.error(), kSelectAssetFirst);

    // Removal is exact: another spelling changes nothing.
    auto other_case = edit(json{{"kind", "remove"}, {"name", "music"}});
    ASSERT_TRUE(other_case);
    EXPECT_EQ(*other_case, *again);

    auto removed = edit(json{{"kind", "remove"}, {"name", "Music"}});
    ASSERT_TRUE(removed);
    // item-2 had Music alone, so once the cascade removes that link the item drops out of the map
    // instead of keeping an empty list. One link, item-1 with Art, remains.
    EXPECT_EQ(*removed, json::parse(R"({"categories": ["Art"], "assetCategories": {"item-1": ["Art"]}})"));
    EXPECT_EQ(rows("SELECT count(*) FROM asset_category_assignments")[0][0], "1");
}

TEST_F(AssetCategoryStore, RefusedEditsAreArgumentErrors) {
    ASSERT_TRUE(open());
    // In turn: an unknown kind, no kind, an assign without its assigned flag, and a flag given as
    // text. A string is not converted to a boolean.
    for (const char* refused : {R"({"kind": "rename", "name": "x"})", R"({"name": "x"})",
                                R"({"kind": "assign", "itemId": "a", "name": "x"})",
                                R"({"kind": "assign", "itemId": "a", "name": "x", "assigned": "yes"})"}) {
        auto result = edit(json::parse(refused));
        ASSERT_FALSE(result) << refused;
        EXPECT_NE(result.error().find("invalid args `edit` for command `asset_category_store_edit`"), std::string::npos);
    }
}

}  // namespace
}  // namespace zantro::stores
