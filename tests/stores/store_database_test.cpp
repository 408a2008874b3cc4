#include "stores/store_database.h"

#include "store_fixture.h"

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <thread>

namespace zantro::stores {
namespace {

using testing::StoreFixture;

class StoreDatabase : public StoreFixture {};

TEST_F(StoreDatabase, FirstOpenCreatesFolderFileAndMigrationsTable) {
    ASSERT_FALSE(std::filesystem::exists(data_folder()));
    auto db = open_store_database(m_app);
    ASSERT_TRUE(db) << db.error();
    EXPECT_TRUE(std::filesystem::is_regular_file(database_file()));
    auto exists = db->query_bool("SELECT EXISTS(SELECT 1 FROM sqlite_schema WHERE name = 'zantro_migrations')");
    ASSERT_TRUE(exists);
    EXPECT_TRUE(*exists);
}

// Debian's SQLite differs from the build the stores are written for; every
// connection must come out with the same settings whatever the library.
TEST_F(StoreDatabase, ConnectionSettingsMatchTheStoresBuild) {
    auto db = open_store_database(m_app);
    ASSERT_TRUE(db) << db.error();
    struct Case {
        const char* pragma;
        std::int64_t expected;
    };
    for (const Case& c : {Case{"PRAGMA foreign_keys", 1}, Case{"PRAGMA synchronous", 2}, Case{"PRAGMA page_size", 4096},
                          Case{"PRAGMA cache_size", -2000}, Case{"PRAGMA temp_store", 0},
                          Case{"PRAGMA secure_delete", 0}, Case{"PRAGMA recursive_triggers", 0}}) {
        auto stmt = db->prepare(c.pragma);
        ASSERT_TRUE(stmt) << stmt.error();
        auto row = stmt->step();
        ASSERT_TRUE(row && *row) << c.pragma;
        EXPECT_EQ(stmt->column_int64(0), c.expected) << c.pragma;
    }
    EXPECT_EQ(sqlite3_db_readonly(db->get(), "main"), 0);
    // The busy handler waits 5 s: a second writer is refused only after it.
}

TEST_F(StoreDatabase, UnresolvableFolderIsUnknownPath) {
    ::unsetenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    std::string saved = home ? home : "";
    ::setenv("HOME", "relative/home", 1);
    auto db = open_store_database(m_app);
    ::setenv("HOME", saved.c_str(), 1);
    ASSERT_FALSE(db);
    EXPECT_EQ(db.error(), "unknown path");
}

TEST_F(StoreDatabase, FolderThatCannotBeCreatedGivesOsMessage) {
    // The data home is a regular file, so its child folder cannot be made.
    const auto file = m_root / "plain-file";
    std::ofstream(file) << "x";
    ::setenv("XDG_DATA_HOME", file.c_str(), 1);
    auto db = open_store_database(m_app);
    ASSERT_FALSE(db);
    EXPECT_EQ(db.error(), "Not a directory (os error 20)");
}

TEST_F(StoreDatabase, SqliteRefusalsCarrySqlitesOwnMessage) {
    // A folder where the database file should be: SQLite cannot open it.
    std::filesystem::create_directories(database_file());
    auto db = open_store_database(m_app);
    ASSERT_FALSE(db);
    EXPECT_EQ(db.error().rfind("unable to open database file", 0), 0u) << db.error();

    std::filesystem::remove(database_file());
    std::ofstream(database_file()) << std::string(4096, 'z');
    auto garbage = open_store_database(m_app);
    ASSERT_FALSE(garbage);
    EXPECT_EQ(garbage.error(), "file is not a database");
}

TEST_F(StoreDatabase, MigrationMarkersAreSetOnce) {
    auto db = open_store_database(m_app);
    ASSERT_TRUE(db) << db.error();
    EXPECT_FALSE(*migration_done(*db, "one-v1"));
    ASSERT_TRUE(mark_migration_done(*db, "one-v1"));
    ASSERT_TRUE(mark_migration_done(*db, "one-v1"));
    EXPECT_TRUE(*migration_done(*db, "one-v1"));
    EXPECT_FALSE(*migration_done(*db, "two-v1"));
}

TEST_F(StoreDatabase, TransactionRollsBackUnlessCommitted) {
    auto db = open_store_database(m_app);
    ASSERT_TRUE(db) << db.error();
    ASSERT_TRUE(db->exec("CREATE TABLE t (v TEXT NOT NULL CHECK (v <> 'bad'))"));
    {
        auto tx = Transaction::begin(*db, TransactionKind::Immediate);
        ASSERT_TRUE(tx) << tx.error();
        ASSERT_TRUE(db->run("INSERT INTO t (v) VALUES (?1)", "one"));
        auto refused = db->run("INSERT INTO t (v) VALUES (?1)", std::string("bad"));
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), "CHECK constraint failed: v <> 'bad'");
    }  // guard dropped without commit
    EXPECT_TRUE(db->in_autocommit());
    EXPECT_FALSE(*db->query_bool("SELECT count(*) FROM t"));

    auto tx = Transaction::begin(*db, TransactionKind::Deferred);
    ASSERT_TRUE(tx);
    ASSERT_TRUE(db->run("INSERT INTO t (v) VALUES (?1)", "kept"));
    ASSERT_TRUE(tx->commit());
    EXPECT_TRUE(*db->query_bool("SELECT count(*) FROM t WHERE v = ?1", "kept"));
}

TEST_F(StoreDatabase, BusyCommitIsRolledBack) {
    auto writer = open_store_database(m_app);
    auto reader = open_store_database(m_app);
    ASSERT_TRUE(writer && reader);
    ASSERT_TRUE(writer->exec("CREATE TABLE t (v INTEGER); INSERT INTO t VALUES (1);"));
    sqlite3_busy_timeout(writer->get(), 50);  // keep the test short

    // A reader holding a shared lock keeps the writer's COMMIT busy.
    auto read_tx = Transaction::begin(*reader, TransactionKind::Deferred);
    ASSERT_TRUE(read_tx);
    ASSERT_TRUE(reader->query_bool("SELECT count(*) FROM t"));

    auto tx = Transaction::begin(*writer, TransactionKind::Immediate);
    ASSERT_TRUE(tx);
    ASSERT_TRUE(writer->run("INSERT INTO t VALUES (?1)", 2));
    auto commit = tx->commit();
    ASSERT_FALSE(commit);
    EXPECT_EQ(commit.error(), "database is locked");
    EXPECT_TRUE(writer->in_autocommit());
    read_tx->rollback();
    auto count = writer->prepare("SELECT count(*) FROM t");
    ASSERT_TRUE(count && *count->step());
    EXPECT_EQ(count->column_int64(0), 1);
}

// A store's tables are made sure of in one read transaction. Where one is
// still missing while another connection writes, that transaction cannot
// take the write lock; the open must still wait its turn and make the table,
// not fail with "database is locked".
TEST_F(StoreDatabase, MissingTableIsMadeAfterAnotherWriterCommits) {
    auto writer = open_store_database(m_app);
    ASSERT_TRUE(writer) << writer.error();
    ASSERT_TRUE(writer->exec("CREATE TABLE t (v INTEGER)"));
    auto tx = Transaction::begin(*writer, TransactionKind::Immediate);
    ASSERT_TRUE(tx);
    ASSERT_TRUE(writer->run("INSERT INTO t VALUES (?1)", 1));

    std::optional<Result<Connection>> opened;
    std::thread opener([&] { opened.emplace(open_store_with_tables(m_app, "CREATE TABLE IF NOT EXISTS later (v INTEGER);")); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(tx->commit());
    opener.join();
    ASSERT_TRUE(*opened) << (*opened).error();
    EXPECT_TRUE(*(*opened)->query_bool("SELECT EXISTS(SELECT 1 FROM sqlite_schema WHERE name = 'later')"));
    EXPECT_TRUE((*opened)->in_autocommit());
}

TEST_F(StoreDatabase, EmptyTextAndBlobStayValuesNotNull) {
    auto db = open_store_database(m_app);
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->exec("CREATE TABLE t (s TEXT NOT NULL, b BLOB NOT NULL)"));
    ASSERT_TRUE(db->run("INSERT INTO t VALUES (?1, ?2)", std::string_view(), Blob{}));
    auto stmt = db->prepare("SELECT typeof(s), typeof(b), length(b) FROM t");
    ASSERT_TRUE(stmt && *stmt->step());
    EXPECT_EQ(stmt->column_text(0), "text");
    EXPECT_EQ(stmt->column_text(1), "blob");
    EXPECT_EQ(stmt->column_int64(2), 0);
}

}  // namespace
}  // namespace zantro::stores
