/*
 * Exercises the media store directly, without the command layer, together with the project
 * document that shares its database. A record put without a batch is live at once; one put with a
 * batch waits in a stage table until replace_project makes that batch the new project's media and
 * stores the new document in the same step. A refused replace must leave live media, stage and
 * document as they were. Further tests cover legacy copies, which count only until the migration
 * is finished, and how puts commit and wait for other writers.
 */
#include "stores/zantro_media_store.h"

#include "stores/zantro_project_store.h"

#include "store_fixture.h"

#include <chrono>
#include <thread>

namespace zantro::stores {
namespace {

using testing::StoreFixture;

// The two documents differ only in their name, so comparing the stored text tells whether a
// replace took effect.
constexpr std::string_view kDocument = R"({"schema":"vorlix-zantro","version":1,"name":"old"})";
constexpr std::string_view kNewDocument = R"({"schema":"vorlix-zantro","version":1,"name":"new"})";

MediaRecord record(std::string key, std::string content, std::string version = "v1", std::int64_t updated_at = 1) {
    return {.key = std::move(key),
            .mime = "image/png",
            .version = std::move(version),
            .updated_at = updated_at,
            .bytes = {content.begin(), content.end()}};
}

class ZantroMediaStore : public StoreFixture {
protected:
    // A failed ASSERT leaves only this helper, not the calling test, which runs on with the
    // failure recorded.
    void put(const MediaRecord& r, std::optional<std::string> batch = std::nullopt, bool legacy = false) {
        auto status = put_media(m_app, r, batch, legacy);
        ASSERT_TRUE(status) << status.error();
    }
    std::vector<std::string> keys() {
        auto listed = media_keys(m_app);
        EXPECT_TRUE(listed) << listed.error();
        return listed ? *listed : std::vector<std::string>{};
    }
    // A missing key is a successful lookup with no record in it, so it gets a marker text that no
    // test stores as content.
    std::string content(std::string_view key) {
        auto got = get_media(m_app, key);
        EXPECT_TRUE(got) << got.error();
        if (!got || !*got) return "<none>";
        return {(*got)->bytes.begin(), (*got)->bytes.end()};
    }
    // Counts staged rows across batches, over a connection of its own. The step inside the check
    // is what loads the row that column_int64 then reads.
    std::int64_t staged_rows() {
        auto db = open_media_store(m_app);
        auto count = db->prepare("SELECT count(*) FROM zantro_media_stage");
        EXPECT_TRUE(count && *count->step());
        return count->column_int64(0);
    }
    // The document passed in is only the initial one: if the database already has a document, that
    // one comes back. A result of kDocument therefore shows that the stored text was kept. On
    // failure the error text is returned, so the comparison prints it.
    std::string project_document() {
        auto opened = open_project_document(m_app, std::string(kNewDocument));
        return opened ? *opened : opened.error();
    }
};

TEST_F(ZantroMediaStore, PutReplacesTheWholeRecordAndGetReturnsItAsCommandJson) {
    put(record("k", "first", "v1", 10));
    // The second put has an earlier time than the first, -5 against 10, and still wins: a put does
    // not compare times or versions.
    MediaRecord second = record("k", "second content", "v2", -5);
    second.mime = "image/webp";
    put(second);

    auto got = get_media(m_app, "k");
    ASSERT_TRUE(got && *got);
    EXPECT_EQ(media_record_to_json(**got).dump(),
              R"({"key":"k","mime":"image/webp","version":"v2","updatedAt":-5,"base64":"c2Vjb25kIGNvbnRlbnQ="})");
    EXPECT_EQ(keys(), std::vector<std::string>{"k"});

    auto missing = get_media(m_app, "K");  // keys are case-sensitive
    ASSERT_TRUE(missing);
    EXPECT_FALSE(*missing);
}

TEST_F(ZantroMediaStore, RecordJsonDecodesCanonicalBase64Only) {
    auto json = [](std::string base64) {
        return nlohmann::json{{"key", "k"}, {"mime", "m"}, {"version", "v"}, {"updatedAt", 1}, {"base64", base64}};
    };
    // Each Q stands for the six bits 010000. The first eight of the twelve bits are 01000001,
    // which is 'A'; the padding marks the rest as unused. "QQ" carries the same bits but is
    // refused for lack of padding.
    auto one_byte = media_record_from_json(json("QQ=="));
    ASSERT_TRUE(one_byte);
    EXPECT_EQ(one_byte->bytes, std::vector<std::uint8_t>{'A'});
    auto unpadded = media_record_from_json(json("QQ"));
    ASSERT_FALSE(unpadded);
    EXPECT_EQ(unpadded.error(), "Invalid padding");

    // Empty content is stored as an empty blob and read back as "".
    auto empty = media_record_from_json(json(""));
    ASSERT_TRUE(empty);
    put(*empty);
    auto got = get_media(m_app, "k");
    ASSERT_TRUE(got && *got);
    EXPECT_EQ(media_record_to_json(**got)["base64"], "");
}

// Order goes by byte value, not by alphabet: capitals come before small letters, "a" before the
// longer "ab", and the two-byte letter, which starts with 0xC3, after the ASCII keys.
TEST_F(ZantroMediaStore, KeysComeBackInByteOrder) {
    for (const char* key : {"ab", "\xc3\xa9", "a", "B", "runtime:x", "A:"}) put(record(key, "x"));
    EXPECT_EQ(keys(), (std::vector<std::string>{"A:", "B", "a", "ab", "runtime:x", "\xc3\xa9"}));
}

TEST_F(ZantroMediaStore, StagedRecordsAppearOnlyWithTheirProjectReplace) {
    ASSERT_TRUE(open_project_document(m_app, std::string(kDocument)));
    put(record("old", "old bytes"));
    put(record("new", "staged bytes"), "batch-1");
    put(record("other", "other batch"), "batch-2");
    put(record("blank", "blank batch"), "");
    EXPECT_EQ(keys(), std::vector<std::string>{"old"});
    EXPECT_EQ(content("new"), "<none>");

    // Only batch-1 moves into the live table. "old" is not in the batch, so it goes away with the
    // old project.
    auto replaced = replace_project(m_app, "batch-1", kNewDocument);
    ASSERT_TRUE(replaced) << replaced.error();
    EXPECT_EQ(keys(), std::vector<std::string>{"new"});
    EXPECT_EQ(content("new"), "staged bytes");
    EXPECT_EQ(project_document(), kNewDocument);
    EXPECT_EQ(staged_rows(), 2);  // batch-2 and the empty-named batch stay staged

    // Without a batch the new project starts with no media at all.
    ASSERT_TRUE(replace_project(m_app, std::nullopt, kDocument));
    EXPECT_TRUE(keys().empty());
    EXPECT_EQ(project_document(), kDocument);
    EXPECT_EQ(staged_rows(), 2);
}

TEST_F(ZantroMediaStore, RefusedReplaceKeepsMediaStageAndDocument) {
    // Before the project store exists: the database's own message.
    put(record("old", "old bytes"));
    put(record("new", "staged"), "b");
    // By now "old" is live and "new" is staged. The replace fails at the missing project table,
    // and the checks further down show that neither record was touched.
    auto no_table = replace_project(m_app, "b", kNewDocument);
    ASSERT_FALSE(no_table);
    EXPECT_EQ(no_table.error(), "no such table: zantro_project_state");

    // The project table without its row.
    {
        // Makes the table by hand to get a state that opening the project store would not leave: a
        // table with no document row. The block closes this connection before the next replace.
        auto db = open_store_database(m_app);
        ASSERT_TRUE(db->exec("CREATE TABLE zantro_project_state (id INTEGER PRIMARY KEY CHECK (id = 1), "
                             "document TEXT NOT NULL CHECK (json_valid(document)))"));
    }
    auto no_row = replace_project(m_app, "b", kNewDocument);
    ASSERT_FALSE(no_row);
    EXPECT_EQ(no_row.error(), "Zantro project storage is not initialized.");
    EXPECT_EQ(keys(), std::vector<std::string>{"old"});
    EXPECT_EQ(staged_rows(), 1);

    ASSERT_TRUE(open_project_document(m_app, std::string(kDocument)));
    // The length 6 is given because a plain C string would end at the leading NUL and lose the
    // tail. The document must be refused for what follows the NUL, so the check has to cover the
    // whole view.
    const std::string nul_tail = std::string(kNewDocument) + std::string("\0 tail", 6);
    for (std::string_view bad : {std::string_view(R"({"schema":"vorlix","version":1})"), std::string_view("{\"schema\":"),
                                 std::string_view("[]"), std::string_view(nul_tail)}) {
        EXPECT_FALSE(replace_project(m_app, "b", bad)) << bad;
    }
    // The schema name must match in case too.
    auto unsupported = replace_project(m_app, std::nullopt, R"({"schema":"Vorlix-Zantro","version":1})");
    ASSERT_FALSE(unsupported);
    EXPECT_EQ(unsupported.error(), "Unsupported Zantro project format.");
    EXPECT_EQ(keys(), std::vector<std::string>{"old"});
    EXPECT_EQ(content("old"), "old bytes");
    EXPECT_EQ(staged_rows(), 1);
    EXPECT_EQ(project_document(), kDocument);
}

// The document is checked before the store is opened, so a refusal on a fresh system does not even
// create the data folder.
TEST_F(ZantroMediaStore, RefusedReplaceOpensNoDatabase) {
    EXPECT_FALSE(replace_project(m_app, std::nullopt, R"({"schema":"other","version":1})"));
    EXPECT_FALSE(std::filesystem::exists(data_folder()));
}

TEST_F(ZantroMediaStore, DiscardDropsOnlyItsBatch) {
    EXPECT_TRUE(discard_media_batch(m_app, "never-used"));
    put(record("a", "1"), "one");
    put(record("b", "2"), "one");
    // Key "a" is staged under both batches. Discarding "one" takes its two rows and must leave the
    // copy in "two".
    put(record("a", "3"), "two");
    ASSERT_TRUE(discard_media_batch(m_app, "one"));
    EXPECT_EQ(staged_rows(), 1);
    EXPECT_TRUE(keys().empty());
}

TEST_F(ZantroMediaStore, LegacyCopiesAreDroppedOnceTheMigrationIsFinished) {
    auto before = media_migrated(m_app);
    ASSERT_TRUE(before);
    EXPECT_FALSE(*before);
    put(record("legacy", "copied"), std::nullopt, true);
    EXPECT_EQ(content("legacy"), "copied");

    ASSERT_TRUE(finish_media_migration(m_app));
    ASSERT_TRUE(finish_media_migration(m_app));
    EXPECT_TRUE(*media_migrated(m_app));

    // A stale copy must not overwrite newer media, staged or not.
    put(record("legacy", "stale"), std::nullopt, true);
    put(record("late", "stale"), "batch", true);
    EXPECT_EQ(content("legacy"), "copied");
    EXPECT_EQ(keys(), std::vector<std::string>{"legacy"});
    EXPECT_EQ(staged_rows(), 0);

    put(record("legacy", "current"), std::nullopt, false);
    EXPECT_EQ(content("legacy"), "current");
}

// One commit per record, the first on a new database too: the media tables
// are made inside the transaction that stores the record, not in one of
// their own before it.
TEST_F(ZantroMediaStore, EachPutIsOneCommitFromTheFirst) {
    put(record("a", "first"));
    EXPECT_EQ(file_commits(), 1u);
    EXPECT_EQ(content("a"), "first");
    // The read just before adds no commit, so a staged put and a replacing put take the counter
    // from 1 to 3.
    put(record("b", "staged"), "batch");
    put(record("a", "second"));
    EXPECT_EQ(file_commits(), 3u);
}

// Another connection's write transaction: a put waits for it, and gives up
// with SQLite's message once the 5 s busy time-out has passed.
TEST_F(ZantroMediaStore, WriterWaitsForAnotherWriterUpToTheBusyTimeout) {
    put(record("k", "before"));
    auto holder = open_store_database(m_app);
    ASSERT_TRUE(holder);
    {
        // An immediate transaction takes the write lock at once, so the put below has to wait. The
        // thread lets go after 300 ms, well within the time-out.
        auto held = Transaction::begin(*holder, TransactionKind::Immediate);
        ASSERT_TRUE(held);
        std::thread release([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            held->rollback();
        });
        put(record("k", "after"));
        // The thread uses `held` by reference, so it must end before the block destroys the guard.
        release.join();
    }
    EXPECT_EQ(content("k"), "after");

    // This time nothing releases the lock while the put waits, so the call runs through the full
    // time-out and the test takes several seconds.
    auto held = Transaction::begin(*holder, TransactionKind::Immediate);
    ASSERT_TRUE(held);
    auto refused = put_media(m_app, record("k", "late"), std::nullopt, false);
    held->rollback();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "database is locked");
    EXPECT_EQ(content("k"), "after");
}

}  // namespace
}  // namespace zantro::stores
