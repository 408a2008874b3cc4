/*
 * Keeps category names and their assignments to assets in two SQLite tables and hands them out as
 * one CategoryDocument. JSON from the caller is decoded into a document to import or a single
 * edit; opening or editing then works on a Connection and finishes by reading both tables again,
 * so the answer shows what is stored, not what was sent. category_document_json turns that answer
 * back into JSON. Only added names are folded, measured and compared without regard to case;
 * imported names are stored as given, and removals and assignments match the stored text exactly.
 */
#include "stores/asset_category_store.h"

#include "common/json_decode.h"
#include "stores/record_text.h"
#include "stores/store_database.h"

namespace zantro::stores {
namespace {

constexpr NamedMigration kCategoryMigration{"asset-categories-webview-v1"};

// Longest category name, in UTF-16 code units: what fits on a tag chip.
constexpr std::size_t kMaxCategoryNameUnits = 48;

// The primary key compares names byte by byte, so "Logos" and "logos" could both be stored;
// add_category is what refuses the second. Both tables keep SQLite's implicit rowid, which the
// reads below sort by.
constexpr std::string_view kCategoryCreateTablesSql =
    "CREATE TABLE IF NOT EXISTS asset_categories (name TEXT PRIMARY KEY NOT NULL);"
    "CREATE TABLE IF NOT EXISTS asset_category_assignments ("
    " asset_id TEXT NOT NULL,"
    " category_name TEXT NOT NULL REFERENCES asset_categories(name) ON DELETE CASCADE,"
    " PRIMARY KEY (asset_id, category_name));";

constexpr std::string_view kInsertCategorySql = "INSERT INTO asset_categories (name) VALUES (?1)";
// DO NOTHING covers only a pair that is already there, so assigning twice succeeds. A category
// name missing from asset_categories still breaks the foreign key and fails.
constexpr std::string_view kAssignSql =
    "INSERT INTO asset_category_assignments (asset_id, category_name) VALUES (?1, ?2) "
    "ON CONFLICT(asset_id, category_name) DO NOTHING";

Result<std::vector<std::string>> read_category_names(Connection& db) {
    std::vector<std::string> names;
    auto read = db.each_row("SELECT name FROM asset_categories ORDER BY rowid",
                            [&](const Statement& row) { names.emplace_back(row.column_text(0)); });
    if (!read) return std::move(read).take_error();
    return names;
}

Result<CategoryDocument> read_category_document(Connection& db) {
    CategoryDocument document;
    auto names = read_category_names(db);
    if (!names) return std::move(names).take_error();
    document.categories = std::move(*names);
    auto read = db.each_row("SELECT asset_id, category_name FROM asset_category_assignments ORDER BY rowid",
                            [&](const Statement& row) {
                                // The first row of an asset creates its list, so an asset without
                                // assignments does not appear at all. Within a list the names
                                // stand in the order they were assigned; one taken off and
                                // assigned again goes to the end.
                                document.asset_categories[std::string(row.column_text(0))].emplace_back(
                                    row.column_text(1));
                            });
    if (!read) return std::move(read).take_error();
    return document;
}

Status add_category(Connection& db, std::string_view name) {
    const std::string folded = fold_category_name(name);
    // The limit applies to the folded name, which is also the one stored: "  Brand   logos "
    // counts as "Brand logos", 11 units. A character outside the basic plane takes two units, so
    // 24 of them fill the limit and 25 are refused.
    if (folded.empty() || utf16_length(folded) > kMaxCategoryNameUnits) {
        return make_error(std::string(kCategoryNameLength));
    }
    // Only the names matter here; the assignments are read once, for the reply.
    auto names = read_category_names(db);
    if (!names) return std::move(names).take_error();
    if (category_name_taken(*names, folded)) return make_error(std::string(kCategoryExists));
    return db.run(kInsertCategorySql, folded);
}

}  // namespace

std::string fold_category_name(std::string_view name) { return collapse_white_space(name); }

bool category_name_taken(const std::vector<std::string>& names, std::string_view candidate) {
    // Only case is evened out here, so the candidate must already be folded; otherwise "Brand
    // logos" would not match a stored "Brand logos".
    const std::string wanted = full_lower_case(candidate);
    for (const auto& name : names) {
        if (full_lower_case(name) == wanted) return true;
    }
    return false;
}

Result<CategoryDocument> decode_category_document(const nlohmann::json& value) {
    decode::ObjectReader reader(value, "struct CategoryDocument");
    CategoryDocument document;
    document.categories = reader.text_list("categories");
    const nlohmann::json assigned = reader.value("assetCategories");
    // The map's type is checked only if the reads above succeeded, so the first error is the one
    // reported.
    if (reader.ok()) {
        if (!assigned.is_object()) {
            reader.fail(decode::invalid_type(assigned, decode::kWantMap));
        } else {
            for (const auto& [asset_id, names] : assigned.items()) {
                auto list = decode::text_list(names);
                if (!list) {
                    reader.fail(list.error());
                    break;
                }
                document.asset_categories[asset_id] = std::move(*list);
            }
        }
    }
    if (!reader.ok()) return make_error(reader.error());
    return document;
}

Result<CategoryEdit> decode_category_edit(const nlohmann::json& value) {
    decode::ObjectReader reader(value, "internally tagged enum CategoryEdit");
    CategoryEdit edit;
    const std::string kind = reader.variant("kind", {"add", "remove", "assign"});
    if (kind == "add" || kind == "remove") {
        edit.kind = kind == "add" ? CategoryEdit::Kind::Add : CategoryEdit::Kind::Remove;
        edit.name = reader.text("name");
    } else if (kind == "assign") {
        edit.kind = CategoryEdit::Kind::Assign;
        edit.item_id = reader.text("itemId");
        edit.name = reader.text("name");
        edit.assigned = reader.boolean("assigned");
    }
    // An unknown kind enters neither branch and leaves `edit` at its default, Add with an empty
    // name; this check has to come before `edit` is handed out.
    if (!reader.ok()) return make_error(reader.error());
    return edit;
}

ReplyValue category_document_json(const CategoryDocument& document) {
    ReplyValue out = ReplyValue::object();
    out["categories"] = document.categories;
    // `assigned` refers into `out`, so add further members to `out` only after the loop is done
    // with it.
    auto& assigned = out["assetCategories"] = ReplyValue::object();
    for (const auto& [asset_id, names] : document.asset_categories) append_member(assigned, asset_id, names);
    return out;
}

Result<CategoryDocument> open_asset_categories(const AppHandle& app, const CategoryDocument& legacy) {
    auto import_legacy = [&](Connection& db) -> Status {
        // Categories go in before assignments because each assignment refers to a category row. A
        // name listed twice hits the primary key and stops the import with that error, while a
        // repeated assignment is skipped. An asset with an empty list writes no row, so it is
        // absent from the document read back.
        for (const auto& name : legacy.categories) {
            if (auto inserted = db.run(kInsertCategorySql, name); !inserted) return inserted;
        }
        for (const auto& [asset_id, names] : legacy.asset_categories) {
            for (const auto& name : names) {
                if (auto assigned = db.run(kAssignSql, asset_id, name); !assigned) return assigned;
            }
        }
        return {};
    };
    return open_with_one_time_import(open_store_database(app), kCategoryCreateTablesSql, kCategoryMigration, import_legacy,
                                     read_category_document);
}

Result<CategoryDocument> edit_asset_categories(const AppHandle& app, const CategoryEdit& edit) {
    // Checked before any database work: nothing to open for a refused edit.
    if (edit.kind == CategoryEdit::Kind::Assign && edit.item_id.empty()) {
        return make_error(std::string(kSelectAssetFirst));
    }
    // Every store connection enforces foreign keys (and so the cascade of a
    // removal); open_store_database turns them on before any transaction.
    auto apply = [&](Connection& db) -> Result<CategoryDocument> {
        Status applied;
        switch (edit.kind) {
        case CategoryEdit::Kind::Add: applied = add_category(db, edit.name); break;
        case CategoryEdit::Kind::Remove:
            // The name is compared as sent, without folding: " Logos " does not match a stored
            // "Logos".
            applied = db.run("DELETE FROM asset_categories WHERE name = ?1", edit.name);
            break;
        case CategoryEdit::Kind::Assign:
            applied = edit.assigned ? db.run(kAssignSql, edit.item_id, edit.name)
                                    : db.run("DELETE FROM asset_category_assignments WHERE asset_id = ?1 "
                                             "AND category_name = ?2",
                                             edit.item_id, edit.name);
            break;
        }
        if (!applied) return std::move(applied).take_error();
        return read_category_document(db);
    };
    // Immediate takes SQLite's write lock at the start, so no other connection can insert the same
    // name between add_category's look at the names and its insert.
    return in_transaction(open_store_database(app), TransactionKind::Immediate, apply);
}

}  // namespace zantro::stores
