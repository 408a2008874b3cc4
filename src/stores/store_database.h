// The one SQLite database file (zantro.sqlite3) that every local store keeps
// its tables in: how a connection is opened, how statements bind values, how
// transactions end, and the table of one-time migrations. Called by every
// store's blocking work; errors are "unknown path", "<os message> (os error N)"
// or SQLite's own message, unchanged and without a lead-in.
#pragma once

#include "common/command_message.h"
#include "common/handle.h"
#include "common/result.h"

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace zantro::stores {

// Marker rows of zantro_migrations, one per store that imports older data once.
inline constexpr std::string_view kMigrationsTableSql =
    "CREATE TABLE IF NOT EXISTS zantro_migrations (name TEXT PRIMARY KEY);";

// A content value bound as a BLOB (a std::string_view binds as TEXT).
struct Blob {
    std::span<const std::uint8_t> bytes;
};

// SQL NULL as a bound value.
struct Null {};

class Connection;

// One prepared statement. Values are bound by their 1-based position (?1, ?2).
// A statement belongs to the thread that owns its connection.
class Statement {
public:
    Statement() = default;

    // Bound values are copied, so the arguments may go away before step().
    Status bind(int index, std::string_view text);
    Status bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
    Status bind(int index, const char* text) { return bind(index, std::string_view(text)); }
    Status bind(int index, std::int64_t value);
    Status bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
    Status bind(int index, std::uint32_t value) { return bind(index, static_cast<std::int64_t>(value)); }
    Status bind(int index, double value);
    Status bind(int index, bool value) { return bind(index, static_cast<std::int64_t>(value ? 1 : 0)); }
    Status bind(int index, Blob blob);
    Status bind(int index, Null);
    template <typename T>
    Status bind(int index, const std::optional<T>& value) {
        if (!value) return bind(index, Null{});
        return bind(index, *value);
    }

    // true: a row is ready for the column accessors; false: the statement is done.
    Result<bool> step();
    // Steps to the end, ignoring rows (for INSERT, UPDATE, DELETE).
    Status run();
    // Makes the statement ready to run again; bindings stay.
    Status reset();

    // Steps to the end, handing each row to on_row(const Statement&), which
    // answers nothing or a Status; the first failure (a step's or on_row's)
    // stops the walk and is returned.
    template <typename OnRow>
    Status each_row(OnRow&& on_row) {
        for (;;) {
            auto row = step();
            if (!row) return std::move(row).take_error();
            if (!*row) return {};
            if constexpr (std::is_void_v<std::invoke_result_t<OnRow&, const Statement&>>) {
                on_row(static_cast<const Statement&>(*this));
            } else if (auto handled = on_row(static_cast<const Statement&>(*this)); !handled) {
                return handled;
            }
        }
    }

    // Column accessors are valid after step() answered true, until the next step.
    bool column_is_null(int column) const;
    std::int64_t column_int64(int column) const;
    double column_double(int column) const;
    std::string_view column_text(int column) const;
    std::span<const std::uint8_t> column_blob(int column) const;

    sqlite3_stmt* get() const { return m_stmt.get(); }

private:
    friend class Connection;
    Statement(sqlite3* db, sqlite3_stmt* stmt, bool copy_values) : m_db(db), m_stmt(stmt), m_copy_values(copy_values) {}
    Status check(int rc) const;

    sqlite3* m_db = nullptr;
    Handle<sqlite3_stmt, sqlite3_finalize> m_stmt;
    // Statements that run inside one call of Connection bind without copying.
    bool m_copy_values = true;
};

// An owned connection; closed when the last owner lets go of it. Used by one
// thread from open to close (it is opened without a connection mutex).
class Connection {
public:
    Connection() = default;
    explicit Connection(sqlite3* db) : m_db(db) {}

    sqlite3* get() const { return m_db.get(); }

    // Runs one or more statements without parameters (schema batches, pragmas).
    Status exec(std::string_view sql);

    // Prepares one statement and binds params to ?1, ?2, ... in order.
    template <typename... Params>
    Result<Statement> prepare(std::string_view sql, const Params&... params) {
        return prepare_bound(sql, true, params...);
    }

    // Prepares, binds and runs one statement to its end. The values are read in
    // place (not copied), which matters for large blobs.
    template <typename... Params>
    Status run(std::string_view sql, const Params&... params) {
        auto stmt = prepare_bound(sql, false, params...);
        if (!stmt) return std::move(stmt).take_error();
        return stmt->run();
    }

    // Prepares and binds a query and hands each of its rows to on_row, as
    // Statement::each_row does. The values are read in place.
    template <typename OnRow, typename... Params>
    Status each_row(std::string_view sql, OnRow&& on_row, const Params&... params) {
        auto stmt = prepare_bound(sql, false, params...);
        if (!stmt) return std::move(stmt).take_error();
        return stmt->each_row(std::forward<OnRow>(on_row));
    }

    // Runs a query of one value (SELECT EXISTS(...), SELECT count(*)) and
    // answers its first column as a boolean.
    template <typename... Params>
    Result<bool> query_bool(std::string_view sql, const Params&... params) {
        auto stmt = prepare_bound(sql, false, params...);
        if (!stmt) return std::move(stmt).take_error();
        auto row = stmt->step();
        if (!row) return std::move(row).take_error();
        return *row && stmt->column_int64(0) != 0;
    }

    // Rows changed by the last INSERT, UPDATE or DELETE on this connection.
    std::int64_t changes() const;
    // Whether no transaction is open (SQLite's autocommit state).
    bool in_autocommit() const;
    // SQLite's message for the connection's last failure.
    std::string last_message() const;

private:
    Result<Statement> prepare_raw(std::string_view sql, bool copy_values);

    template <typename... Params>
    Result<Statement> prepare_bound(std::string_view sql, bool copy_values, const Params&... params) {
        auto stmt = prepare_raw(sql, copy_values);
        if (!stmt) return stmt;
        int index = 0;
        Status status;
        ((status = status ? stmt->bind(++index, params) : status), ...);
        if (!status) return std::move(status).take_error();
        return stmt;
    }

    Handle<sqlite3, sqlite3_close_v2> m_db;
};

enum class TransactionKind { Immediate, Deferred };

// Begins a transaction and guarantees it ends: commit() makes it permanent;
// a guard that goes away without a successful commit rolls back, and so does
// a COMMIT that fails while the transaction is still open (a busy COMMIT).
class Transaction {
public:
    static Result<Transaction> begin(Connection& connection, TransactionKind kind);

    Transaction(Transaction&& other) noexcept : m_connection(std::exchange(other.m_connection, nullptr)) {}
    Transaction& operator=(Transaction&&) = delete;
    Transaction(const Transaction&) = delete;
    ~Transaction() { rollback(); }

    // On failure the transaction has been rolled back; the COMMIT's message is returned.
    Status commit();
    // Ends the transaction without a change; safe to call twice.
    void rollback();

private:
    explicit Transaction(Connection& connection) : m_connection(&connection) {}
    Connection* m_connection = nullptr;
};

// Opens zantro.sqlite3 in the application data folder (created when missing)
// with the busy time-out and settings every store relies on, and makes sure
// of no table: for a writing command that makes sure of its tables with
// begin_write_with_tables. Any thread; the connection then belongs to it.
Result<Connection> open_store_connection(const AppHandle& app);

// Opens zantro.sqlite3 in the application data folder (created when missing),
// with the busy time-out and settings every store relies on, and makes sure the
// migrations table exists. Any thread; the connection then belongs to it.
Result<Connection> open_store_database(const AppHandle& app);

// Opens the database and runs a store's CREATE TABLE IF NOT EXISTS batch,
// together with the migrations table's, in one transaction (statement by
// statement in autocommit mode when that one cannot take the write lock);
// for stores that create their tables on every operation.
Result<Connection> open_store_with_tables(const AppHandle& app, std::string_view create_tables_sql);

// Begins the IMMEDIATE transaction of a writing command and runs the
// migrations table's and a store's CREATE TABLE IF NOT EXISTS batch at its
// start, so that the command makes one transaction; for stores that create
// their tables on every operation. On failure nothing has changed.
Result<Transaction> begin_write_with_tables(Connection& connection, std::string_view create_tables_sql);

// Whether the one-time migration `name` has been recorded.
Result<bool> migration_done(Connection& connection, std::string_view name);
// Records the one-time migration `name`; recording it again changes nothing.
// Inside a transaction it commits together with that transaction.
Status mark_migration_done(Connection& connection, std::string_view name);

// Runs body(Connection&) -> Status or Result<T> inside one transaction of the
// given kind on the opened connection and commits when it succeeds; a failure
// of the body or of the COMMIT rolls everything back and is returned.
template <typename Body>
auto in_transaction(Result<Connection> opened, TransactionKind kind, Body&& body)
    -> std::invoke_result_t<Body&, Connection&> {
    if (!opened) return std::move(opened).take_error();
    auto tx = Transaction::begin(*opened, kind);
    if (!tx) return std::move(tx).take_error();
    auto answer = body(*opened);
    if (!answer) return answer;
    if (auto committed = tx->commit(); !committed) return std::move(committed).take_error();
    return answer;
}

// A one-time import recorded by name in zantro_migrations.
struct NamedMigration {
    std::string_view name;
    Result<bool> done(Connection& connection) const { return migration_done(connection, name); }
    Status mark(Connection& connection) const { return mark_migration_done(connection, name); }
};

// How a store opens over the data an older version left: inside one IMMEDIATE
// transaction it runs create_tables_sql (when not empty), calls
// import_legacy(Connection&) -> Status unless marker.done says the import
// already ran, records it with marker.mark, and answers read(Connection&) ->
// Result<T>. On any failure the transaction rolls back, so the import runs
// again on the next open. `opened` is the store's own connection, with
// whatever the store sets up before a transaction.
template <typename Marker, typename Import, typename Read>
auto open_with_one_time_import(Result<Connection> opened, std::string_view create_tables_sql, const Marker& marker,
                               Import&& import_legacy, Read&& read) -> std::invoke_result_t<Read&, Connection&> {
    using Answer = std::invoke_result_t<Read&, Connection&>;
    return in_transaction(std::move(opened), TransactionKind::Immediate, [&](Connection& db) -> Answer {
        if (!create_tables_sql.empty()) {
            if (auto created = db.exec(create_tables_sql); !created) return std::move(created).take_error();
        }
        auto done = marker.done(db);
        if (!done) return std::move(done).take_error();
        if (!*done) {
            if (auto imported = import_legacy(db); !imported) return std::move(imported).take_error();
            if (auto marked = marker.mark(db); !marked) return std::move(marked).take_error();
        }
        return read(db);
    });
}

// The text of a SQLite result code where no connection can say more.
std::string sqlite_code_message(int rc);

}  // namespace zantro::stores
