// Calls the record stores' command bodies through the real dispatcher (its
// command table, argument decoding and blocking pool), with the application
// handle of the temporary data folder. Plus a raw look into zantro.sqlite3 for
// asserting on what was (or was not) stored.
#pragma once

#include "store_fixture.h"

#include "app/dispatcher.h"
#include "../app/dispatch_fixture.h"
#include "stores/record_stores_commands.h"
#include "stores/store_database.h"

#include <string>
#include <vector>

namespace zantro::stores::testing {

// One member of the payload object.
struct Arg {
    std::string key;
    nlohmann::json value;
};

class RecordStoresFixture : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        register_record_stores_commands(m_dispatcher);
    }

    Result<nlohmann::json> call(const std::string& command, const std::vector<Arg>& args) {
        nlohmann::json payload = nlohmann::json::object();
        for (const Arg& arg : args) payload[arg.key] = arg.value;
        auto sink = std::make_shared<zantro::testing::RecordingSink>();
        CommandMessage message = zantro::testing::make_message(command, std::move(payload), sink);
        message.app = std::make_shared<AppHandle>(m_app);
        EXPECT_TRUE(m_dispatcher.dispatch_invoke(message)) << command;
        if (!sink->wait()) return make_error("no reply from " + command);
        if (!sink->resolved()) return make_error(sink->error());
        m_text = sink->text();
        return sink->value();
    }

    // The text of the last successful reply, as the page reads it.
    std::string m_text;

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

    app::Dispatcher m_dispatcher;
};

}  // namespace zantro::stores::testing
