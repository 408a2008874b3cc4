/*
 * Moves media between JSON commands, two SQLite tables and the project document. A record decoded
 * by media_record_from_json can be written by put_media, either straight to the live table or into
 * a staging batch. replace_project swaps such a batch in for the live rows in the same transaction
 * that writes the document, while discard_media_batch gives it up. The database functions share no
 * state in memory: they open their own connection and create missing media tables first, so those
 * need no separate setup.
 */
#include "stores/zantro_media_store.h"

#include "common/base64.h"
#include "common/json_decode.h"
#include "stores/zantro_project_store.h"

namespace zantro::stores {
namespace {

// The stage's primary key is the pair (batch, key), so two batches can hold the same media key
// without touching each other or the live row. IF NOT EXISTS leaves an existing table as it is, so
// a column changed here does not reach databases already created.
constexpr std::string_view kMediaTablesSql =
    "CREATE TABLE IF NOT EXISTS zantro_media ("
    "key TEXT PRIMARY KEY NOT NULL, "
    "mime TEXT NOT NULL, "
    "version TEXT NOT NULL, "
    "updated_at INTEGER NOT NULL, "
    "bytes BLOB NOT NULL);"
    "CREATE TABLE IF NOT EXISTS zantro_media_stage ("
    "batch TEXT NOT NULL, "
    "key TEXT NOT NULL, "
    "mime TEXT NOT NULL, "
    "version TEXT NOT NULL, "
    "updated_at INTEGER NOT NULL, "
    "bytes BLOB NOT NULL, "
    "PRIMARY KEY (batch, key));";

}  // namespace

nlohmann::ordered_json media_record_to_json(const MediaRecord& record) {
    nlohmann::ordered_json json;
    // ordered_json keeps insertion order, so these assignments fix the order of the output; plain
    // nlohmann::json would sort the keys.
    json["key"] = record.key;
    json["mime"] = record.mime;
    json["version"] = record.version;
    json["updatedAt"] = record.updated_at;
    json["base64"] = base64::encode(record.bytes);
    return json;
}

Result<MediaRecord> media_record_from_json(const nlohmann::json& value) {
    decode::ObjectReader reader(value, "struct MediaRecord");
    MediaRecord record{
        .key = reader.text("key"),
        .mime = reader.text("mime"),
        .version = reader.text("version"),
        .updated_at = reader.i64("updatedAt"),
        .bytes = {},
    };
    // The content is decoded from the argument in place: it is the bulk of the record.
    const nlohmann::json* base64_text = reader.find("base64");
    // The reader holds its error instead of returning it from the field reads above, so testing
    // ok() first keeps an earlier failure from being replaced. It also protects the pointer: a
    // missing base64 fails here, and the next line then stops before dereferencing null.
    if (reader.ok() && !base64_text) reader.fail(decode::missing_field("base64"));
    if (reader.ok() && !base64_text->is_string()) reader.fail(decode::invalid_type(*base64_text, decode::kWantString));
    if (!reader.ok()) return make_error(reader.error());
    auto bytes = base64::decode(base64_text->get_ref<const std::string&>());
    if (!bytes) return std::move(bytes).take_error();
    record.bytes = std::move(*bytes);
    return record;
}

Result<Connection> open_media_store(const AppHandle& app) { return open_store_with_tables(app, kMediaTablesSql); }

Status put_media(const AppHandle& app, const MediaRecord& record, const std::optional<std::string>& batch,
                 bool legacy) {
    auto db = open_store_connection(app);
    if (!db) return std::move(db).take_error();
    auto tx = begin_write_with_tables(*db, kMediaTablesSql);
    if (!tx) return std::move(tx).take_error();

    if (legacy) {
        // Read inside the write transaction, so a finish that commits first
        // turns every later legacy copy into a no-op: a stale copy from the
        // browser can never overwrite newer media.
        auto done = migration_done(*db, kMediaMigrationName);
        if (!done) return std::move(done).take_error();
        if (*done) return {};  // the guard rolls the empty transaction back
    }

    const Blob content{record.bytes};
    // OR REPLACE overwrites the whole row of an equal key, and updated_at is stored without being
    // compared: a put with 100 replaces a row that has 200.
    Status written = batch ? db->run("INSERT OR REPLACE INTO zantro_media_stage "
                                     "(batch, key, mime, version, updated_at, bytes) "
                                     "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                                     *batch, record.key, record.mime, record.version, record.updated_at, content)
                           : db->run("INSERT OR REPLACE INTO zantro_media (key, mime, version, updated_at, bytes) "
                                     "VALUES (?1, ?2, ?3, ?4, ?5)",
                                     record.key, record.mime, record.version, record.updated_at, content);
    if (!written) return written;
    return tx->commit();
}

Result<std::optional<MediaRecord>> get_media(const AppHandle& app, std::string_view key) {
    auto db = open_media_store(app);
    if (!db) return std::move(db).take_error();
    auto select = db->prepare("SELECT key, mime, version, updated_at, bytes FROM zantro_media WHERE key = ?1", key);
    if (!select) return std::move(select).take_error();
    auto row = select->step();
    if (!row) return std::move(row).take_error();
    if (!*row) return std::optional<MediaRecord>();
    // The indexes follow the SELECT list, so bytes is column 4. SQLite's column memory lasts no
    // longer than the statement's current row, hence the copies into the record.
    const auto bytes = select->column_blob(4);
    return std::optional<MediaRecord>(MediaRecord{
        .key = std::string(select->column_text(0)),
        .mime = std::string(select->column_text(1)),
        .version = std::string(select->column_text(2)),
        .updated_at = select->column_int64(3),
        .bytes = {bytes.begin(), bytes.end()},
    });
}

Result<std::vector<std::string>> media_keys(const AppHandle& app) {
    auto db = open_media_store(app);
    if (!db) return std::move(db).take_error();
    // The column's binary collation orders by the bytes of the UTF-8 text.
    std::vector<std::string> keys;
    auto read = db->each_row("SELECT key FROM zantro_media ORDER BY key",
                             [&](const Statement& row) { keys.emplace_back(row.column_text(0)); });
    if (!read) return std::move(read).take_error();
    return keys;
}

Status discard_media_batch(const AppHandle& app, std::string_view batch) {
    auto db = open_media_store(app);
    if (!db) return std::move(db).take_error();
    return db->run("DELETE FROM zantro_media_stage WHERE batch = ?1", batch);
}

Status replace_project(const AppHandle& app, const std::optional<std::string>& batch, std::string_view document) {
    // A document that would be refused must not cost the user their media.
    if (auto status = check_project_header(document); !status) return status;

    return in_transaction(open_media_store(app), TransactionKind::Immediate, [&](Connection& db) -> Status {
        // Must run before the insert below, which is a plain INSERT: a staged key still present in
        // the live table would break the primary key and fail the replace.
        if (auto status = db.run("DELETE FROM zantro_media"); !status) return status;
        if (batch) {
            // Moved inside the database: the batch's bytes never cross again.
            if (auto status = db.run("INSERT INTO zantro_media (key, mime, version, updated_at, bytes) "
                                     "SELECT key, mime, version, updated_at, bytes FROM zantro_media_stage "
                                     "WHERE batch = ?1",
                                     *batch);
                !status) {
                return status;
            }
            // Clears this batch only; others stay staged. A batch without staged rows moves
            // nothing and leaves the media table empty, as if no batch were given.
            if (auto status = db.run("DELETE FROM zantro_media_stage WHERE batch = ?1", *batch); !status) return status;
        }
        // The returned status decides the transaction, so a missing row 1 also undoes the media
        // changes above. open_project_document is what inserts that row.
        return write_project_document(db, document);
    });
}

Result<bool> media_migrated(const AppHandle& app) {
    auto db = open_media_store(app);
    if (!db) return std::move(db).take_error();
    return migration_done(*db, kMediaMigrationName);
}

// Belongs after the last legacy put_media: later ones return success without storing anything.
Status finish_media_migration(const AppHandle& app) {
    auto db = open_media_store(app);
    if (!db) return std::move(db).take_error();
    return mark_migration_done(*db, kMediaMigrationName);
}

}  // namespace zantro::stores
