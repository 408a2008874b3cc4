// Calls the record stores' command bodies the way the dispatcher does: each
// record argument is first checked with the registered decoder of its type
// (per entry for maps and lists), and a refusal is answered as the argument
// error without running the body. Plus a raw look into zantro.sqlite3 for
// asserting on what was (or was not) stored.
#pragma once

#include "store_fixture.h"

#include "app/command_registry.h"
#include "stores/record_stores_commands.h"
#include "stores/store_database.h"

#include <map>
#include <string>
#include <vector>

namespace zantro::stores::testing {

enum class Shape { single, map, sequence };

// An argument as the command table declares it.
struct Arg {
    std::string key;
    nlohmann::json value;
    std::string record_type;  // empty: a text argument
    Shape shape = Shape::single;
};

class RecordingRegistry : public app::CommandRegistry {
public:
    void add_body(std::string_view name, app::CommandBody body) override { bodies[std::string(name)] = body; }
    void add_record_type(std::string_view type, app::RecordDecoder decoder) override {
        decoders[std::string(type)] = decoder;
    }
    std::map<std::string, app::CommandBody> bodies;
    std::map<std::string, app::RecordDecoder> decoders;
};

class RecordStoresFixture : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        register_record_stores_commands(m_registry);
    }

    Result<nlohmann::json> call(const std::string& command, const std::vector<Arg>& args) {
        app::CommandArgs decoded;
        for (const Arg& arg : args) {
            if (arg.record_type.empty()) {
                if (!arg.value.is_string()) return make_error("invalid args `" + arg.key + "`: not a string");
                decoded.add(arg.key, arg.value.get<std::string>());
                continue;
            }
            if (auto refused = check_record(arg); !refused.empty()) {
                return make_error("invalid args `" + arg.key + "` for command `" + command + "`: " + refused);
            }
            decoded.add(arg.key, arg.value);
        }
        auto body = m_registry.bodies.find(command);
        if (body == m_registry.bodies.end()) return make_error("no body for " + command);
        return body->second(decoded, m_app);
    }

    // A value of a table, as text; "NULL" for SQL NULL.
    std::vector<std::vector<std::string>> rows(const std::string& sql) {
        std::vector<std::vector<std::string>> out;
        auto db = open_store_database(m_app);
        EXPECT_TRUE(db) << db.error();
        if (!db) return out;
        auto stmt = db->prepare(sql);
        EXPECT_TRUE(stmt) << stmt.error();
        if (!stmt) return out;
        for (;;) {
            auto row = stmt->step();
            if (!row || !*row) break;
            std::vector<std::string> values;
            for (int i = 0; i < sqlite3_column_count(stmt->get()); ++i) {
                values.push_back(stmt->column_is_null(i) ? "NULL" : std::string(stmt->column_text(i)));
            }
            out.push_back(std::move(values));
        }
        return out;
    }

    // "name TYPE notnull pk" per column, in table order.
    std::vector<std::string> columns(const std::string& table) {
        std::vector<std::string> out;
        for (const auto& row : rows("SELECT name, type, \"notnull\", pk FROM pragma_table_info('" + table + "')")) {
            out.push_back(row[0] + " " + row[1] + " " + row[2] + " " + row[3]);
        }
        return out;
    }

    // Rows of a table; 0 also when a rolled-back open never left the table.
    std::size_t row_count(const std::string& table) {
        if (rows("SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = '" + table + "'").empty()) return 0;
        return rows("SELECT * FROM " + table).size();
    }

    bool migration_marked(const std::string& name) {
        return !rows("SELECT 1 FROM zantro_migrations WHERE name = '" + name + "'").empty();
    }

    RecordingRegistry m_registry;

private:
    std::string check_record(const Arg& arg) {
        const auto& decoder = m_registry.decoders.at(arg.record_type);
        if (arg.shape == Shape::single) {
            auto status = decoder(arg.value);
            return status ? std::string() : status.error();
        }
        if (arg.shape == Shape::map && !arg.value.is_object()) return "invalid type: expected a map";
        if (arg.shape == Shape::sequence && !arg.value.is_array()) return "invalid type: expected a sequence";
        for (const auto& item : arg.value) {
            if (auto status = decoder(item); !status) return status.error();
        }
        return {};
    }
};

}  // namespace zantro::stores::testing
