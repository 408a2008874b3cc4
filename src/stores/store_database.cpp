#include "stores/store_database.h"

#include "platform/data_folders.h"

#include <filesystem>
#include <system_error>

namespace zantro::stores {
namespace {

// Read-write, create when missing, URI names allowed, no connection mutex:
// each connection lives on one thread from open to close.
constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
static_assert(kOpenFlags == 0x8046);

// How long a connection waits for another connection's write lock before it
// fails with "database is locked".
constexpr int kBusyTimeoutMs = 5000;

// The stores are written against SQLite built with foreign keys on by default,
// synchronous FULL in every journal mode, 4096-byte pages, a 2000 KiB page
// cache, temporary storage in files, no secure delete and no recursive
// triggers. Debian's library differs in some of these (foreign keys off,
// secure delete and recursive triggers on), so each connection states them
// all rather than inherit whatever the installed build defaults to. page_size
// only takes effect on a new, empty file; temp_store = DEFAULT means files in
// both builds. None of these may run inside a transaction, so they run first.
constexpr std::string_view kConnectionSettingsSql =
    "PRAGMA foreign_keys = ON;"
    "PRAGMA synchronous = FULL;"
    "PRAGMA page_size = 4096;"
    "PRAGMA cache_size = -2000;"
    "PRAGMA temp_store = DEFAULT;"
    "PRAGMA secure_delete = OFF;"
    "PRAGMA recursive_triggers = OFF;";

constexpr const char* kBeginImmediate = "BEGIN IMMEDIATE";
constexpr const char* kBeginDeferred = "BEGIN DEFERRED";

std::string os_error_text(const std::error_code& error) {
    return error.message() + " (os error " + std::to_string(error.value()) + ")";
}

// SQLite binds a null pointer as SQL NULL; an empty value must stay a value.
const char* non_null_text(std::string_view text) { return text.data() ? text.data() : ""; }

}  // namespace

// --- Statement ---------------------------------------------------------------

Status Statement::check(int rc) const {
    if (rc == SQLITE_OK) return {};
    return make_error(sqlite3_errmsg(m_db));
}

Status Statement::bind(int index, std::string_view text) {
    return check(sqlite3_bind_text64(m_stmt.get(), index, non_null_text(text), text.size(),
                                     m_copy_values ? SQLITE_TRANSIENT : SQLITE_STATIC, SQLITE_UTF8));
}

Status Statement::bind(int index, std::int64_t value) {
    return check(sqlite3_bind_int64(m_stmt.get(), index, value));
}

Status Statement::bind(int index, double value) { return check(sqlite3_bind_double(m_stmt.get(), index, value)); }

Status Statement::bind(int index, Blob blob) {
    if (blob.bytes.empty()) return check(sqlite3_bind_zeroblob(m_stmt.get(), index, 0));
    return check(sqlite3_bind_blob64(m_stmt.get(), index, blob.bytes.data(), blob.bytes.size(),
                                     m_copy_values ? SQLITE_TRANSIENT : SQLITE_STATIC));
}

Status Statement::bind(int index, Null) { return check(sqlite3_bind_null(m_stmt.get(), index)); }

Result<bool> Statement::step() {
    const int rc = sqlite3_step(m_stmt.get());
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return make_error(sqlite3_errmsg(m_db));
}

Status Statement::run() {
    return each_row([](const Statement&) {});
}

Status Statement::reset() { return check(sqlite3_reset(m_stmt.get())); }

bool Statement::column_is_null(int column) const {
    return sqlite3_column_type(m_stmt.get(), column) == SQLITE_NULL;
}

std::int64_t Statement::column_int64(int column) const { return sqlite3_column_int64(m_stmt.get(), column); }

double Statement::column_double(int column) const { return sqlite3_column_double(m_stmt.get(), column); }

std::string_view Statement::column_text(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt.get(), column));
    if (!text) return {};
    return {text, static_cast<std::size_t>(sqlite3_column_bytes(m_stmt.get(), column))};
}

std::span<const std::uint8_t> Statement::column_blob(int column) const {
    const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(m_stmt.get(), column));
    if (!bytes) return {};
    return {bytes, static_cast<std::size_t>(sqlite3_column_bytes(m_stmt.get(), column))};
}

// --- Connection --------------------------------------------------------------

Status Connection::exec(std::string_view sql) {
    // sqlite3_exec needs a terminated string; batches are constants, so copy.
    const std::string text(sql);
    char* message = nullptr;
    const int rc = sqlite3_exec(m_db.get(), text.c_str(), nullptr, nullptr, &message);
    if (rc == SQLITE_OK) return {};
    std::string error = message ? message : sqlite3_errmsg(m_db.get());
    sqlite3_free(message);
    return make_error(std::move(error));
}

Result<Statement> Connection::prepare_raw(std::string_view sql, bool copy_values) {
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v2(m_db.get(), sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return make_error(sqlite3_errmsg(m_db.get()));
    }
    if (!stmt) return make_error("not an error");  // empty SQL text: a caller's mistake
    return Statement(m_db.get(), stmt, copy_values);
}

std::int64_t Connection::changes() const { return sqlite3_changes64(m_db.get()); }

bool Connection::in_autocommit() const { return sqlite3_get_autocommit(m_db.get()) != 0; }

std::string Connection::last_message() const { return sqlite3_errmsg(m_db.get()); }

// --- Transaction -------------------------------------------------------------

Result<Transaction> Transaction::begin(Connection& connection, TransactionKind kind) {
    auto status = connection.exec(kind == TransactionKind::Immediate ? kBeginImmediate : kBeginDeferred);
    if (!status) return std::move(status).take_error();
    return Transaction(connection);
}

Status Transaction::commit() {
    if (!m_connection) return make_error("cannot commit - no transaction is active");
    auto status = m_connection->exec("COMMIT");
    if (status) {
        m_connection = nullptr;
        return {};
    }
    // A COMMIT refused while another connection reads (busy) leaves the
    // transaction open; end it so nothing of this command remains.
    rollback();
    return status;
}

void Transaction::rollback() {
    Connection* connection = std::exchange(m_connection, nullptr);
    // SQLite may already have rolled back on its own (after an I/O or full
    // error); a second ROLLBACK would only fail.
    if (connection && !connection->in_autocommit()) (void)connection->exec("ROLLBACK");
}

// --- Opening -----------------------------------------------------------------

Result<Connection> open_store_connection(const AppHandle& app) {
    if (!app.app_data_folder) return make_error(std::string(platform::kUnknownPath));
    auto folder = app.app_data_folder();
    if (!folder) return std::move(folder).take_error();

    std::error_code error;
    std::filesystem::create_directories(*folder, error);
    if (error) return make_error(os_error_text(error));

    const std::string path = (*folder / platform::kStoreDatabaseFile).string();
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, kOpenFlags, nullptr);
    // The handle is owned from here on, even when the open failed.
    Connection connection(raw);
    if (rc != SQLITE_OK) {
        return make_error(raw ? connection.last_message() : sqlite_code_message(rc));
    }

    if (const int busy = sqlite3_busy_timeout(raw, kBusyTimeoutMs); busy != SQLITE_OK) {
        return make_error(connection.last_message());
    }
    if (auto status = connection.exec(kConnectionSettingsSql); !status) return std::move(status).take_error();
    return connection;
}

namespace {

// Runs a batch of CREATE ... IF NOT EXISTS statements. In autocommit mode
// each statement is a transaction of its own: the shared lock taken and
// dropped, the journal looked for and the change counter read again, for
// every table of a store on every command. Once the tables exist (every open
// but the first) the batch changes nothing, so it runs in one deferred
// transaction that only reads. Where a table is still missing and another
// connection holds the write lock, the deferred transaction cannot wait its
// turn (it already reads); the batch then runs statement by statement as
// before, each waiting up to the busy time-out.
Status ensure_tables(Connection& connection, std::string_view tables_sql) {
    if (connection.exec(kBeginDeferred)) {
        if (connection.exec(tables_sql) && connection.exec("COMMIT")) return {};
        if (!connection.in_autocommit()) (void)connection.exec("ROLLBACK");
    }
    return connection.exec(tables_sql);
}

}  // namespace

Result<Connection> open_store_database(const AppHandle& app) {
    auto connection = open_store_connection(app);
    if (!connection) return connection;
    if (auto status = ensure_tables(*connection, kMigrationsTableSql); !status) return std::move(status).take_error();
    return connection;
}

Result<Connection> open_store_with_tables(const AppHandle& app, std::string_view create_tables_sql) {
    auto connection = open_store_connection(app);
    if (!connection) return connection;
    std::string tables_sql(kMigrationsTableSql);
    tables_sql.append(create_tables_sql);
    if (auto status = ensure_tables(*connection, tables_sql); !status) return std::move(status).take_error();
    return connection;
}

// A writing command of a store that makes sure of its tables on every
// operation: made sure of in a read transaction of their own, the tables
// would cost the command a second transaction (its locks taken and dropped,
// the file's change counter read again) before the one that writes. Inside
// the write transaction they cost only the statements, and on a new database
// the tables and the first record commit together.
Result<Transaction> begin_write_with_tables(Connection& connection, std::string_view create_tables_sql) {
    auto tx = Transaction::begin(connection, TransactionKind::Immediate);
    if (!tx) return tx;
    if (auto status = connection.exec(kMigrationsTableSql); !status) return std::move(status).take_error();
    if (auto status = connection.exec(create_tables_sql); !status) return std::move(status).take_error();
    return tx;
}

Result<bool> migration_done(Connection& connection, std::string_view name) {
    return connection.query_bool("SELECT EXISTS(SELECT 1 FROM zantro_migrations WHERE name = ?1)", name);
}

Status mark_migration_done(Connection& connection, std::string_view name) {
    return connection.run("INSERT OR IGNORE INTO zantro_migrations (name) VALUES (?1)", name);
}

std::string sqlite_code_message(int rc) { return sqlite3_errstr(rc); }

}  // namespace zantro::stores
