#include "stores/zantro_project_store.h"

#include "common/json_decode.h"
#include "stores/project_header_scan.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace zantro::stores {
namespace {

constexpr std::string_view kProjectTableSql =
    "CREATE TABLE IF NOT EXISTS zantro_project_state ("
    "id INTEGER PRIMARY KEY CHECK (id = 1), "
    "document TEXT NOT NULL CHECK (json_valid(document)))";

constexpr std::string_view kSkipCheckConstraintsSql = "PRAGMA ignore_check_constraints = ON";

constexpr std::string_view kSchemaName = "vorlix-zantro";
constexpr std::uint64_t kSchemaVersion = 1;

using Json = nlohmann::json;

// Reads the whole text as JSON without building it in memory (documents run
// to megabytes) and keeps only the two top-level header fields. The first
// problem in reading order stops it, as a decoder of the header would.
class HeaderReader final : public nlohmann::json_sax<Json> {
public:
    std::optional<std::string> schema;
    std::optional<std::uint64_t> version;
    std::string error;

    bool null() override { return value(nullptr); }
    bool boolean(bool found) override { return value(found); }
    bool number_integer(number_integer_t found) override {
        if (found >= 0) return number_unsigned(static_cast<number_unsigned_t>(found));
        return value(found);
    }
    bool number_unsigned(number_unsigned_t found) override {
        if (field_here() == Field::Version && found <= 0xFFFFFFFFull) {
            version = found;
            return true;
        }
        return value(found);
    }
    bool number_float(number_float_t found, const string_t&) override { return value(found); }
    bool string(string_t& found) override {
        if (field_here() == Field::Schema) {
            schema = std::move(found);
            return true;
        }
        // Strings are most of a document: only look closer where it matters.
        if (m_depth > 0 && field_here() == Field::Other) return true;
        return value(found);
    }
    bool binary(binary_t&) override { return true; }  // JSON text has none

    bool start_object(std::size_t) override {
        if (m_depth == 0) {
            m_depth = 1;
            return true;
        }
        if (m_depth == 1 && field_here() != Field::Other) return value(Json::object());
        ++m_depth;
        return true;
    }
    bool key(string_t& name) override {
        if (m_depth != 1) return true;
        m_field = Field::Other;
        if (name == "schema") m_field = Field::Schema;
        if (name == "version") m_field = Field::Version;
        if ((m_field == Field::Schema && schema) || (m_field == Field::Version && version)) {
            return fail("duplicate field `" + name + "`");
        }
        return true;
    }
    bool end_object() override {
        if (--m_depth > 0) return true;
        if (!schema) return fail("missing field `schema`");
        if (!version) return fail("missing field `version`");
        return true;
    }
    bool start_array(std::size_t) override {
        if (m_depth == 0 || field_here() != Field::Other) return value(Json::array());
        ++m_depth;
        return true;
    }
    bool end_array() override {
        --m_depth;
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
        error = reader_message(e.what());
        return false;
    }

private:
    enum class Field { Other, Schema, Version };

    Field field_here() const { return m_depth == 1 ? m_field : Field::Other; }

    // A value where the header wants another type (or a value at the top
    // level, which must be an object); values of other members pass.
    template <typename T>
    bool value(T&& found) {
        if (m_depth == 0) return fail(decode::invalid_type(Json(std::forward<T>(found)), "struct ProjectHeader"));
        switch (field_here()) {
            case Field::Schema: return fail(decode::invalid_type(Json(std::forward<T>(found)), decode::kWantString));
            case Field::Version: {
                const Json json(std::forward<T>(found));
                // Whole numbers out of range are the wrong value, not the wrong type.
                if (json.is_number_integer()) return fail(decode::invalid_value(json, decode::kWantU32));
                return fail(decode::invalid_type(json, decode::kWantU32));
            }
            case Field::Other: return true;
        }
        return true;
    }
    bool fail(std::string text) {
        error = std::move(text);
        return false;
    }

    // "[json.exception.parse_error.101] parse error at line 1, column 2: why"
    // becomes "why at line 1 column 2".
    static std::string reader_message(const std::string& what) {
        constexpr std::string_view kAt = "parse error at line ";
        const auto at = what.find(kAt);
        const auto colon = at == std::string::npos ? std::string::npos : what.find(": ", at);
        if (colon == std::string::npos) return what;
        std::string place = what.substr(at + kAt.size(), colon - at - kAt.size());  // "1, column 2"
        if (const auto comma = place.find(", column "); comma != std::string::npos) {
            place.replace(comma, 9, " column ");
        }
        return what.substr(colon + 2) + " at line " + place;
    }

    int m_depth = 0;
    Field m_field = Field::Other;
};

}  // namespace

Status check_project_header(std::string_view document) {
    // Saves are nearly always of good documents: a quick pass recognises them,
    // and the reader runs only on a text it did not, to find the fault.
    if (plainly_accepted_project_text(document)) return {};
    return read_project_header(document);
}

Status read_project_header(std::string_view document) {
    HeaderReader reader;
    bool ok = false;
    try {
        ok = Json::sax_parse(document, &reader);
    } catch (const std::exception& e) {
        return make_error(e.what());
    }
    if (!ok) return make_error(reader.error.empty() ? std::string("invalid JSON") : reader.error);
    // The reader stopped at a NUL as if the text ended there; neither it nor
    // the table's json_valid check would see what follows.
    if (auto nul = decode::raw_nul_position(document)) {
        return make_error(std::string(decode::kRawNulReason) + " at line " + std::to_string(nul->line) + " column " +
                          std::to_string(nul->column));
    }
    if (*reader.schema != kSchemaName || *reader.version != kSchemaVersion) {
        return make_error(std::string(kUnsupportedProjectFormat));
    }
    return {};
}

Result<std::string> open_project_document(const AppHandle& app, std::string initial) {
    auto db = open_store_database(app);
    if (!db) return std::move(db).take_error();
    auto tx = Transaction::begin(*db, TransactionKind::Immediate);
    if (!tx) return std::move(tx).take_error();
    // Inside the transaction, so a refused first open leaves no table behind.
    if (auto status = db->exec(kProjectTableSql); !status) return std::move(status).take_error();

    std::optional<std::string> stored;
    {
        auto select = db->prepare("SELECT document FROM zantro_project_state WHERE id = 1");
        if (!select) return std::move(select).take_error();
        auto row = select->step();
        if (!row) return std::move(row).take_error();
        if (*row) stored.emplace(select->column_text(0));
    }
    if (stored) {
        // What is stored is returned as it is; `initial` plays no part.
        if (auto status = tx->commit(); !status) return std::move(status).take_error();
        return std::move(*stored);
    }

    if (auto status = check_project_header(initial); !status) return std::move(status).take_error();
    if (auto status = db->run("INSERT INTO zantro_project_state (id, document) VALUES (1, ?1)", initial); !status) {
        return std::move(status).take_error();
    }
    if (auto status = tx->commit(); !status) return std::move(status).take_error();
    return initial;
}

Status save_project_document(const AppHandle& app, std::string_view document) {
    const bool plain = plainly_accepted_project_text(document);
    if (!plain) {
        if (auto status = read_project_header(document); !status) return status;
    }
    auto db = open_store_database(app);
    if (!db) return std::move(db).take_error();
    // A text the quick pass accepts is strict JSON nested far less deep than
    // SQLite's JSON reader goes, so the table's json_valid check can only pass
    // it. Its second parse of the whole text was most of a large save's time;
    // for such a text this connection (closed after this one statement) skips
    // it. Any other text meets the check as ever.
    if (plain) {
        if (auto status = db->exec(kSkipCheckConstraintsSql); !status) return status;
    }
    // One statement in autocommit mode: SQLite's journal makes it all or nothing.
    return write_project_document(*db, document);
}

Status write_project_document(Connection& connection, std::string_view document) {
    if (auto status = connection.run("UPDATE zantro_project_state SET document = ?1 WHERE id = 1", document); !status) {
        return status;
    }
    if (connection.changes() == 0) return make_error(std::string(kProjectNotInitialized));
    return {};
}

}  // namespace zantro::stores
