/*
 * Exercises the store that keeps a state and a list of actions per asset, held as one JSON text in
 * each row. An open imports a legacy map once and returns all records; an edit changes one asset's
 * record and returns that record. Arguments are parsed into fixed sets of names before anything is
 * written, while the empty asset id is left to a CHECK in the table. Some tests also reach the
 * database or the edit function directly, to plant a damaged row or to run edits from two threads.
 */
#include "record_stores_fixture.h"

#include "stores/asset_status_store.h"

#include <thread>

namespace zantro::stores {
namespace {

using nlohmann::json;
using testing::Arg;

class AssetStatusStore : public testing::RecordStoresFixture {
protected:
    Result<json> open(json legacy) {
        return call("asset_status_store_open", {Arg{"legacy", std::move(legacy)}});
    }
    Result<json> edit(const std::string& asset_id, json edit) {
        return call("asset_status_store_edit", {Arg{"assetId", asset_id}, Arg{"edit", std::move(edit)}});
    }
};

TEST_F(AssetStatusStore, TableAndMarkerAsDeclared) {
    ASSERT_TRUE(open(json::object()));
    EXPECT_EQ(columns("asset_status_records"),
              (std::vector<std::string>{"asset_id TEXT 1 1", "record_json TEXT 1 0"}));
    EXPECT_TRUE(migration_marked("asset-status-webview-v1"));
    // The CHECKs: an empty id and a text that is not JSON are refused.
    auto db = open_store_database(m_app);
    ASSERT_TRUE(db);
    // Each statement breaks one rule and keeps the other, so a refusal points to a single CHECK:
    // an empty id with valid JSON first, then a good id with text that does not parse.
    EXPECT_FALSE(db->run("INSERT INTO asset_status_records VALUES ('', '{}')"));
    EXPECT_FALSE(db->run("INSERT INTO asset_status_records VALUES ('a', 'not json')"));
}

TEST_F(AssetStatusStore, ImportsOnceInByteOrderAndRewritesRecords) {
    // The three records cover the rewriting: alpha loses its null state and its unknown key and
    // gains an empty actions list, mid loses its null reviewed, and zeta keeps reviewed because
    // false is a value and not an absence.
    auto first = open(json::parse(R"({
        "zeta": {"state": "draft", "actions": [{"type": "mint", "at": 1.5, "source": "chain", "reviewed": false}]},
        "alpha": {"state": null, "extra": 1},
        "mid": {"actions": [{"type": "sold", "at": 2, "source": "market", "reviewed": null}]}
    })"));
    ASSERT_TRUE(first) << first.error();
    // The dumped text is compared, not the json values, because nlohmann::json treats 2 and 2.0 as
    // equal. Only the text shows that the integer 2 in mid comes back as a floating-point 2.0.
    EXPECT_EQ(first->dump(),
              R"({"alpha":{"actions":[]},"mid":{"actions":[{"at":2.0,"source":"market","type":"sold"}]},)"
              R"("zeta":{"actions":[{"at":1.5,"reviewed":false,"source":"chain","type":"mint"}],"state":"draft"}})");
    // The stored text is the written form, fields in their fixed order.
    EXPECT_EQ(rows("SELECT record_json FROM asset_status_records WHERE asset_id = 'zeta'")[0][0],
              R"({"state":"draft","actions":[{"type":"mint","at":1.5,"source":"chain","reviewed":false}]})");

    // The new map is ignored once an import has succeeded; other is not added beside the first
    // three records.
    auto second = open(json::parse(R"({"other": {"state": "pending"}})"));
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, *first);
}

TEST_F(AssetStatusStore, RefusedLegacyStoresNothingAndLaterOpenImports) {
    // A bad enumeration is an argument error: nothing runs, not even the table.
    auto bad = open(json::parse(R"({"a": {"actions": [{"type": "burned", "at": 1, "source": "manual"}]}})"));
    ASSERT_FALSE(bad);
    EXPECT_NE(bad.error().find("invalid args `legacy` for command `asset_status_store_open`"), std::string::npos);
    EXPECT_NE(bad.error().find("unknown variant `burned`"), std::string::npos);
    EXPECT_TRUE(rows("SELECT name FROM sqlite_schema WHERE name = 'asset_status_records'").empty());

    // In turn: a null actions list, a time given as text, an action without a time, an unknown
    // state, and a reviewed that is a number. A null is fine for state or reviewed, as the import
    // test shows, but not for actions.
    for (const char* refused : {R"({"a": {"actions": null}})", R"({"a": {"actions": [{"type": "mint", "at": "1", "source": "manual"}]}})",
                                R"({"a": {"actions": [{"type": "mint", "source": "manual"}]}})",
                                R"({"a": {"state": "lost"}})", R"({"a": {"actions": [{"type": "mint", "at": 1, "source": "manual", "reviewed": 0}]}})"}) {
        EXPECT_FALSE(open(json::parse(refused))) << refused;
    }

    // An empty id fails on the CHECK and takes the whole import with it.
    auto empty_id = open(json::parse(R"({"": {"state": "draft"}, "b": {"state": "pending"}})"));
    ASSERT_FALSE(empty_id);
    EXPECT_NE(empty_id.error().find("CHECK constraint failed"), std::string::npos) << empty_id.error();
    EXPECT_FALSE(migration_marked("asset-status-webview-v1"));
    EXPECT_EQ(row_count("asset_status_records"), 0u);

    // The failed attempts left no marker, so this open still counts as the first and its records
    // are imported.
    auto retried = open(json::parse(R"({"b": {"state": "pending"}})"));
    ASSERT_TRUE(retried) << retried.error();
    EXPECT_EQ(retried->dump(), R"({"b":{"actions":[],"state":"pending"}})");
}

TEST_F(AssetStatusStore, EditsApplyInOrderWithManualSource) {
    ASSERT_TRUE(open(json::object()));
    // The edit may carry source and reviewed, but neither is taken over: the stored action says
    // manual in place of chain and has no reviewed field.
    auto added = edit("x", json::parse(R"({"kind": "addAction", "type": "sold", "at": 500, "source": "chain", "reviewed": true})"));
    ASSERT_TRUE(added) << added.error();
    EXPECT_EQ(added->dump(), R"({"actions":[{"at":500.0,"source":"manual","type":"sold"}]})");

    ASSERT_TRUE(edit("x", json::parse(R"({"kind": "addAction", "type": "mint", "at": 100})")));
    ASSERT_TRUE(edit("x", json::parse(R"({"kind": "addAction", "type": "mint", "at": 100})")));
    auto state = edit("x", json::parse(R"({"kind": "setState", "state": "pending"})"));
    ASSERT_TRUE(state);
    // Appended last whatever their time; identical edits are two actions.
    ASSERT_EQ((*state)["actions"].size(), 3u);
    // Index 0 holds the sold action at 500 and indexes 1 and 2 the two mints at 100, so the list
    // follows the order of the edits and is not sorted by time.
    EXPECT_EQ((*state)["actions"][1]["at"], 100.0);
    EXPECT_EQ((*state)["actions"][2]["type"], "mint");
    EXPECT_EQ((*state)["state"], "pending");

    // Clearing empties the list alone; the pending state set before it survives.
    auto cleared = edit("x", json::parse(R"({"kind": "clearActions"})"));
    ASSERT_TRUE(cleared);
    EXPECT_EQ(cleared->dump(), R"({"actions":[],"state":"pending"})");

    // clearActions on an asset without a row writes an empty record.
    auto fresh = edit("y", json::parse(R"({"kind": "clearActions"})"));
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->dump(), R"({"actions":[]})");
    EXPECT_EQ(rows("SELECT record_json FROM asset_status_records WHERE asset_id = 'y'")[0][0], R"({"actions":[]})");
}

TEST_F(AssetStatusStore, RefusedEditsLeaveTheRecord) {
    ASSERT_TRUE(open(json::object()));
    ASSERT_TRUE(edit("x", json::parse(R"({"kind": "setState", "state": "draft"})")));
    // An edit is stricter than the import: a null state is refused here, so setState cannot be
    // used to take a state away. The others are an unknown state, an unknown kind, a missing kind
    // and an action without its time.
    for (const char* refused : {R"({"kind": "setState", "state": null})", R"({"kind": "setState", "state": "lost"})",
                                R"({"kind": "removeState"})", R"({"state": "draft"})",
                                R"({"kind": "addAction", "type": "mint"})"}) {
        auto result = edit("x", json::parse(refused));
        ASSERT_FALSE(result) << refused;
        EXPECT_NE(result.error().find("invalid args `edit`"), std::string::npos) << result.error();
    }
    // The empty id passes argument parsing and is refused by the table, hence a different message
    // from the cases above.
    auto empty_id = edit("", json::parse(R"({"kind": "clearActions"})"));
    ASSERT_FALSE(empty_id);
    EXPECT_NE(empty_id.error().find("CHECK constraint failed"), std::string::npos);
    EXPECT_EQ(rows("SELECT asset_id, record_json FROM asset_status_records"),
              (std::vector<std::vector<std::string>>{{"x", R"({"state":"draft","actions":[]})"}}));
}

TEST_F(AssetStatusStore, EditBeforeAnyOpenNeedsTheTable) {
    // An edit does not create the table. The same edit succeeds after an open, which shows that
    // the table was all it lacked.
    auto early = edit("x", json::parse(R"({"kind": "clearActions"})"));
    ASSERT_FALSE(early);
    EXPECT_EQ(early.error(), "no such table: asset_status_records");
    ASSERT_TRUE(open(json::object()));
    EXPECT_TRUE(edit("x", json::parse(R"({"kind": "clearActions"})")));
}

TEST_F(AssetStatusStore, DamagedStoredRecordFailsOpenAndThatAssetsEdit) {
    ASSERT_TRUE(open(json::object()));
    auto db = open_store_database(m_app);
    ASSERT_TRUE(db);
    // The text is valid JSON, so the table's CHECK lets it in; lost is not a known state, so the
    // failure comes later, when the record is read back.
    ASSERT_TRUE(db->run("INSERT INTO asset_status_records VALUES ('bad', '{\"state\": \"lost\"}')"));
    auto opened = open(json::object());
    ASSERT_FALSE(opened);
    EXPECT_NE(opened.error().find("unknown variant `lost`"), std::string::npos) << opened.error();
    // An open reads all the records, so one bad row fails it completely. An edit reads just its
    // own asset's row: bad cannot be edited, not even to clear its actions, while good is
    // unaffected.
    EXPECT_FALSE(edit("bad", json::parse(R"({"kind": "clearActions"})")));
    EXPECT_TRUE(edit("good", json::parse(R"({"kind": "clearActions"})")));
}

// Each edit reads, changes and writes inside one write transaction, so edits
// of one asset from two connections at once all land.
TEST_F(AssetStatusStore, ConcurrentEditsOfOneAssetAreNotLost) {
    ASSERT_TRUE(open(json::object()));
    constexpr int kEditsPerThread = 25;
    // The threads call the edit function itself and not the fixture's command helper. The bases 0
    // and 1000 keep their times apart, 0 to 24 against 1000 to 1024.
    auto worker = [this](double base) {
        for (int i = 0; i < kEditsPerThread; ++i) {
            auto added = apply_status_edit(m_app, "shared",
                                           StatusEdit{.kind = StatusEdit::Kind::AddAction, .state = {},
                                                      .action_type = "mint", .at = base + i});
            EXPECT_TRUE(added) << added.error();
        }
    };
    std::thread first(worker, 0.0);
    std::thread second(worker, 1000.0);
    // Both joins must come before the first ASSERT below, because an ASSERT returns from the test
    // on failure and destroying a std::thread that is still joinable ends the program.
    first.join();
    second.join();
    // Setting a state doubles as a read, since the edit returns the whole record. Two threads with
    // 25 edits each must give 50 actions; an overwritten update would leave fewer.
    auto stored = edit("shared", json::parse(R"({"kind": "setState", "state": "on-chain"})"));
    ASSERT_TRUE(stored) << stored.error();
    EXPECT_EQ((*stored)["actions"].size(), 2u * kEditsPerThread);
}

}  // namespace
}  // namespace zantro::stores
