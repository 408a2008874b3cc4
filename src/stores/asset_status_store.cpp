/*
 * Stores an asset's status as one JSON document per row and changes it by reading, editing and
 * rewriting the whole document. JSON from the caller and JSON from the table go through the same
 * decoder, so a stored row has to fit the current name lists to be read. An edit starts from the
 * stored record, or from an empty one, and runs in a single transaction. Opening imports older
 * records once and then reads every row; one row that cannot be decoded fails the whole read.
 */
#include "stores/asset_status_store.h"

#include "common/json_decode.h"
#include "stores/store_database.h"

namespace zantro::stores {
namespace {

constexpr NamedMigration kMigration{"asset-status-webview-v1"};

// json_valid looks at syntax only; the shape is checked when the text is decoded. The non-empty id
// rule is enforced here, as the edit path does not test the id.
constexpr std::string_view kCreateTableSql =
    "CREATE TABLE IF NOT EXISTS asset_status_records ("
    " asset_id TEXT PRIMARY KEY NOT NULL CHECK (asset_id <> ''),"
    " record_json TEXT NOT NULL CHECK (json_valid(record_json)))";

constexpr std::string_view kUpsertSql =
    "INSERT INTO asset_status_records (asset_id, record_json) VALUES (?1, ?2) "
    "ON CONFLICT(asset_id) DO UPDATE SET record_json = excluded.record_json";

// Type and source have to be names from the header's lists. Removing a name from those lists would
// make stored records that use it unreadable, since stored text is decoded here too.
Result<AssetAction> decode_action(const nlohmann::json& value) {
    decode::ObjectReader reader(value, "struct AssetAction");
    AssetAction action;
    action.type = reader.variant("type", kAssetActionKinds);
    action.at = reader.f64("at");
    action.source = reader.variant("source", kAssetActionSources);
    action.reviewed = reader.optional_boolean("reviewed");
    if (!reader.ok()) return make_error(reader.error());
    return action;
}

Result<std::vector<AssetAction>> decode_actions(const nlohmann::json& value) {
    return decode::list_of<AssetAction>(value, decode_action);
}

Result<std::string> decode_state(const nlohmann::json& value) { return decode::variant(value, kAssetStates); }

nlohmann::ordered_json action_json(const AssetAction& action) {
    nlohmann::ordered_json out;
    out["type"] = action.type;
    out["at"] = action.at;
    out["source"] = action.source;
    // Left out when unset, so that reading the record back still tells "not given" from false.
    if (action.reviewed) out["reviewed"] = *action.reviewed;
    return out;
}

Status upsert_status_record(Connection& db, const std::string& asset_id, const AssetStatusRecord& record) {
    return db.run(kUpsertSql, asset_id, status_record_json(record).dump());
}

// Fails with the parser's message for broken JSON and with the decoder's reason for valid JSON of
// the wrong shape.
Result<AssetStatusRecord> parse_stored_record(std::string_view text) {
    auto parsed = decode::parse(text);
    if (!parsed) return std::move(parsed).take_error();
    return decode_asset_status_record(*parsed);
}

}  // namespace

Result<AssetStatusRecord> decode_asset_status_record(const nlohmann::json& value) {
    decode::ObjectReader reader(value, "struct AssetStatusRecord");
    AssetStatusRecord record;
    record.state = reader.optional<std::string>("state", decode_state);
    // Absent reads as no actions; null is refused like any other wrong type.
    if (reader.has("actions")) record.actions = reader.required<std::vector<AssetAction>>("actions", decode_actions);
    if (!reader.ok()) return make_error(reader.error());
    return record;
}

Result<AssetStatusRecords> decode_asset_status_records(const nlohmann::json& value) {
    return decode::map_of<AssetStatusRecord>(value, decode_asset_status_record);
}

Result<StatusEdit> decode_status_edit(const nlohmann::json& value) {
    decode::ObjectReader reader(value, "internally tagged enum StatusEdit");
    StatusEdit edit;
    // clearActions needs no branch because StatusEdit starts out as ClearActions. An unknown kind
    // leaves that default in place as well, so the reader check before the return is what keeps a
    // misspelt kind from clearing a history.
    const std::string kind = reader.variant("kind", {"setState", "addAction", "clearActions"});
    if (kind == "setState") {
        edit.kind = StatusEdit::Kind::SetState;
        edit.state = reader.variant("state", kAssetStates);
    } else if (kind == "addAction") {
        edit.kind = StatusEdit::Kind::AddAction;
        edit.action_type = reader.variant("type", kAssetActionKinds);
        edit.at = reader.f64("at");
    }
    if (!reader.ok()) return make_error(reader.error());
    return edit;
}

nlohmann::ordered_json status_record_json(const AssetStatusRecord& record) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    if (record.state) out["state"] = *record.state;
    // The reference points into out, and ordered_json keeps its members in a vector, so no further
    // key may be added to out while actions is in use. An empty record gives {"actions":[]}.
    auto& actions = out["actions"] = nlohmann::ordered_json::array();
    for (const auto& action : record.actions) actions.push_back(action_json(action));
    return out;
}

ReplyValue status_records_json(const AssetStatusRecords& records) {
    ReplyValue out = ReplyValue::object();
    for (const auto& [asset_id, record] : records) append_member(out, asset_id, status_record_json(record));
    return out;
}

Result<AssetStatusRecords> migrate_and_read_status_records(const AppHandle& app, const AssetStatusRecords& legacy) {
    auto import_legacy = [&](Connection& db) -> Status {
        // The map is ordered, so the import runs in ascending byte order of the id.
        for (const auto& [asset_id, record] : legacy) {
            // Stops at the first failed write and hands its error on.
            if (auto written = upsert_status_record(db, asset_id, record); !written) return written;
        }
        return {};
    };
    auto read = [](Connection& db) -> Result<AssetStatusRecords> {
        AssetStatusRecords records;
        auto rows = db.each_row("SELECT asset_id, record_json FROM asset_status_records", [&](const Statement& row) {
            auto record = parse_stored_record(row.column_text(1));
            // The callback answers a Status so that a bad row can report its own error. Both
            // returns spell out the type because a lambda must have one return type.
            if (!record) return Status(std::move(record).take_error());
            records.insert_or_assign(std::string(row.column_text(0)), std::move(*record));
            return Status();
        });
        if (!rows) return std::move(rows).take_error();
        return records;
    };
    return open_with_one_time_import(open_store_database(app), kCreateTableSql, kMigration, import_legacy, read);
}

Result<AssetStatusRecord> apply_status_edit(const AppHandle& app, const std::string& asset_id,
                                            const StatusEdit& edit) {
    // Read, change and write share one transaction. Apart, two edits could both read the same
    // history and the later write would drop the action added by the earlier one.
    auto apply = [&](Connection& db) -> Result<AssetStatusRecord> {
        AssetStatusRecord record;
        {
            // The statement lives only inside this block, so it is gone before the upsert writes
            // to the same table.
            auto select = db.prepare("SELECT record_json FROM asset_status_records WHERE asset_id = ?1", asset_id);
            if (!select) return std::move(select).take_error();
            auto row = select->step();
            if (!row) return std::move(row).take_error();
            // No row is not an error: the record stays empty and the upsert creates it. Adding
            // "sold" at 1500 to an unknown asset stores one action with source "manual" and no
            // state.
            if (*row) {
                auto stored = parse_stored_record(select->column_text(0));
                if (!stored) return std::move(stored).take_error();
                record = std::move(*stored);
            }
        }

        // An edit touches one part of the record: setting the state keeps the history, and
        // clearing the history keeps the state.
        switch (edit.kind) {
        case StatusEdit::Kind::SetState: record.state = edit.state; break;
        case StatusEdit::Kind::AddAction:
            record.actions.push_back(
                AssetAction{.type = edit.action_type, .at = edit.at, .source = "manual", .reviewed = {}});
            break;
        case StatusEdit::Kind::ClearActions: record.actions.clear(); break;
        }

        if (auto written = upsert_status_record(db, asset_id, record); !written) return std::move(written).take_error();
        return record;
    };
    // Immediate takes SQLite's write lock at the start, before the select, so no other writer can
    // change the row between the read and the upsert.
    return in_transaction(open_store_database(app), TransactionKind::Immediate, apply);
}

}  // namespace zantro::stores
