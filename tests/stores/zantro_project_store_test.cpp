/*
 * Checks the store that keeps one Zantro project document in a single-row SQLite table. The tests
 * call the open, save and header-check functions, then read the table back on a separate
 * connection, so a reply is compared with what was really written. Order of calls matters: the
 * first accepted open creates the table and its row, later opens return that row, and a save needs
 * the row to exist already. Many refusals are compared by their exact text, so rewording a message
 * in the store breaks these tests.
 */
#include "stores/zantro_project_store.h"

#include "store_fixture.h"

#include <thread>

namespace zantro::stores {
namespace {

using testing::StoreFixture;

// Both helpers open their own connection, so they see what was committed to the database and do
// not depend on the functions under test.
class ZantroProjectStore : public StoreFixture {
protected:
    // Whether zantro_project_state exists, looked up on a connection of its own.
    bool table_exists() {
        auto db = open_store_database(m_app);
        EXPECT_TRUE(db) << db.error();
        // EXISTS yields one row holding 0 or 1 even when the table is missing, so absence comes
        // back as false and not as an empty result.
        return *db->query_bool("SELECT EXISTS(SELECT 1 FROM sqlite_schema WHERE name = 'zantro_project_state')");
    }
    // Returns a std::string of its own, because the statement and connection that produced the
    // text are gone once this returns.
    std::string stored_document() {
        auto db = open_store_database(m_app);
        auto select = db->prepare("SELECT document FROM zantro_project_state WHERE id = 1");
        EXPECT_TRUE(select) << select.error();
        // A step can fail, or succeed without finding a row; the check below covers both before
        // the column is read.
        auto row = select->step();
        EXPECT_TRUE(row && *row);
        return std::string(select->column_text(0));
    }
};

// The uneven spacing is deliberate: a store that parsed and rewrote the JSON would lose it, and
// the byte comparisons would fail.
constexpr std::string_view kFirst = R"({"schema":"vorlix-zantro","version":1,"items":[{"id":"a"}],  "x": 1 })";
// Puts version before schema and nests a second, different schema, so it is accepted only if key
// order is free and inner objects are ignored.
constexpr std::string_view kSecond = R"({"version":1,"schema":"vorlix-zantro","extra":{"schema":"other"}})";

TEST_F(ZantroProjectStore, FirstOpenStoresInitialAndLaterOpensReturnIt) {
    auto first = open_project_document(m_app, std::string(kFirst));
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(*first, kFirst);  // byte for byte, spacing included
    EXPECT_EQ(stored_document(), kFirst);

    // Later opens ignore `initial`, even one that would be refused.
    for (std::string initial : {std::string(kSecond), std::string(R"({"schema":"x","version":2})"), std::string()}) {
        // The kSecond round is a valid document, so only the rule that the stored row wins keeps
        // it from being returned here.
        auto again = open_project_document(m_app, initial);
        ASSERT_TRUE(again) << again.error();
        EXPECT_EQ(*again, kFirst);
    }
}

TEST_F(ZantroProjectStore, RefusedFirstOpenLeavesNoTable) {
    struct Case {
        std::string initial, message;
    };
    for (const Case& c : {
             Case{R"({"schema":"vorlix-zantro","version":2})", "Unsupported Zantro project format."},
             Case{"[]", "invalid type: sequence, expected struct ProjectHeader"},
             Case{"{}", "missing field `schema`"},
             Case{"", "syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal "
                      "at line 1 column 1"},
         }) {
        // Each round is again a first open, because the case before it left no table. Had one been
        // left with a row, this call would return that document instead of an error.
        auto opened = open_project_document(m_app, c.initial);
        ASSERT_FALSE(opened) << c.initial;
        EXPECT_EQ(opened.error(), c.message) << c.initial;
        EXPECT_FALSE(table_exists()) << c.initial;
    }
}

TEST_F(ZantroProjectStore, HeaderCheckReadsOnlyTheTopLevelHeaderOfWellFormedJson) {
    struct Case {
        std::string_view document, message;  // empty message: accepted
    };
    // The version must be an integer that fits 32 unsigned bits: 4294967296 is 2^32, one past the
    // largest. Wrong types and out-of-range numbers get their own messages, while 0 has the right
    // type and fails only as an unsupported format. The cases with a NUL pass an explicit length,
    // since a view built from the bare literal would end at the NUL. In the first, the JSON takes
    // 38 bytes, the NUL is the 39th, hence column 39, and five more bytes make 44.
    for (const Case& c : {
             Case{kFirst, ""},
             Case{kSecond, ""},
             Case{R"({"schema":"Vorlix-Zantro","version":1})", "Unsupported Zantro project format."},
             Case{R"({"schema":"vorlix-zantro ","version":1})", "Unsupported Zantro project format."},
             Case{R"({"schema":"vorlix-zantro","version":0})", "Unsupported Zantro project format."},
             Case{R"({"schema":"vorlix-zantro","version":1.0})", "invalid type: floating point `1.0`, expected u32"},
             Case{R"({"schema":"vorlix-zantro","version":"1"})", "invalid type: string \"1\", expected u32"},
             Case{R"({"schema":"vorlix-zantro","version":-1})", "invalid value: integer `-1`, expected u32"},
             Case{R"({"schema":"vorlix-zantro","version":4294967296})",
                  "invalid value: integer `4294967296`, expected u32"},
             Case{R"({"schema":1,"version":1})", "invalid type: integer `1`, expected a string"},
             Case{R"({"schema":null,"version":1})", "invalid type: null, expected a string"},
             Case{R"({"schema":"vorlix-zantro","schema":"vorlix-zantro","version":1})", "duplicate field `schema`"},
             Case{R"({"schema":"vorlix-zantro","version":1,"version":1})", "duplicate field `version`"},
             Case{R"({"schema":"vorlix-zantro"})", "missing field `version`"},
             // Header fields count only at the top level.
             Case{R"({"inner":{"schema":"vorlix-zantro","version":1}})", "missing field `schema`"},
             Case{R"({"schema":"vorlix-zantro","version":1,"items":[1,2})",
                  "syntax error while parsing array - unexpected '}'; expected ']' at line 1 column 51"},
             Case{R"({"schema":"vorlix-zantro","version":1} x)",
                  "syntax error while parsing value - invalid literal; last read: '1} x'; expected end of input "
                  "at line 1 column 40"},
             Case{"\"vorlix-zantro\"", "invalid type: string \"vorlix-zantro\", expected struct ProjectHeader"},
             // The reader would stop at a NUL as if the text ended there.
             Case{std::string_view("{\"schema\":\"vorlix-zantro\",\"version\":1}\0 tail", 44),
                  "syntax error while parsing value - invalid literal; last read: '<U+0000>'; expected end of input "
                  "at line 1 column 39"},
             Case{std::string_view("{\"schema\":\"vorlix-zantro\",\n\"version\":1}\n\0", 41),
                  "syntax error while parsing value - invalid literal; last read: '<U+0000>'; expected end of input "
                  "at line 3 column 1"},
             Case{std::string_view("{\"schema\":\"vorlix-zantro\",\"version\":1,\"t\":\"a\0\"}", 47),
                  "syntax error while parsing value - invalid string: control character U+0000 (NUL) must be "
                  "escaped to \\u0000; last read: '\"a<U+0000>' at line 1 column 45"},
         }) {
        auto checked = check_project_header(c.document);
        if (c.message.empty()) {
            EXPECT_TRUE(checked) << c.document << ": " << checked.error();
        } else {
            // This has to stop the test on failure, because the next line reads an error that
            // exists only after a refusal.
            ASSERT_FALSE(checked) << c.document;
            EXPECT_EQ(checked.error(), c.message) << c.document;
        }
    }
}

TEST_F(ZantroProjectStore, SaveReplacesTheDocumentAndARefusedSaveKeepsIt) {
    ASSERT_TRUE(open_project_document(m_app, std::string(kFirst)));
    auto saved = save_project_document(m_app, kSecond);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(stored_document(), kSecond);

    // The length 6 counts the NUL and the five characters after it; without it the string would be
    // built empty. It is a named variable because the list below holds only views, which need the
    // text to stay alive.
    const std::string nul_tail = std::string(kSecond) + std::string("\0 tail", 6);
    for (std::string_view refused : {std::string_view(R"({"schema":"Vorlix-Zantro","version":1})"),
                                     std::string_view(R"({"schema":"vorlix-zantro","version":1.0})"),
                                     std::string_view("{\"schema\":"), std::string_view(nul_tail)}) {
        // The row is read again after each refusal, so a save that wrote first and checked
        // afterwards would be caught at the case that did it.
        EXPECT_FALSE(save_project_document(m_app, refused)) << refused;
        EXPECT_EQ(stored_document(), kSecond);
    }
    // Well-formed for the header check, but deeper than SQLite's JSON reader
    // goes: the table's json_valid check refuses it, and nothing changes.
    const std::string deep = R"({"schema":"vorlix-zantro","version":1,"deep":)" + std::string(3000, '[') +
                             std::string(3000, ']') + "}";
    // The refusal comes from the database and not from the header check, so its message is
    // SQLite's own constraint text.
    auto too_deep = save_project_document(m_app, deep);
    ASSERT_FALSE(too_deep);
    EXPECT_EQ(too_deep.error(), "CHECK constraint failed: json_valid(document)");

    // kFirst is valid and differs from the saved text, so getting kSecond back shows that the save
    // lasted and the refused ones left no trace.
    auto reopened = open_project_document(m_app, std::string(kFirst));
    ASSERT_TRUE(reopened);
    EXPECT_EQ(*reopened, kSecond);
}

TEST_F(ZantroProjectStore, SaveBeforeAnyOpenFails) {
    // This has to run before the table is made by hand below, as the two states give different
    // errors.
    auto no_table = save_project_document(m_app, kFirst);
    ASSERT_FALSE(no_table);
    EXPECT_EQ(no_table.error(), "no such table: zantro_project_state");

    // A first open that was refused leaves nothing; a table without its row
    // (as an interrupted older program might leave it) is not initialized.
    auto db = open_store_database(m_app);
    // Creates the table but inserts no row. The check on id allows no other key than 1, so the
    // table can hold at most one document.
    ASSERT_TRUE(db->exec("CREATE TABLE zantro_project_state (id INTEGER PRIMARY KEY CHECK (id = 1), "
                         "document TEXT NOT NULL CHECK (json_valid(document)))"));
    // The document is valid and the table exists, so the missing row is the only thing left to
    // refuse.
    auto no_row = save_project_document(m_app, kFirst);
    ASSERT_FALSE(no_row);
    EXPECT_EQ(no_row.error(), "Zantro project storage is not initialized.");
}

TEST_F(ZantroProjectStore, ConcurrentFirstOpensAgreeOnOneDocument) {
    constexpr int kOpeners = 6;
    // Sized before the threads start, so each one writes its own element without a lock and the
    // vector never reallocates under them.
    std::vector<std::string> replies(kOpeners);
    std::vector<std::thread> threads;
    for (int i = 0; i < kOpeners; ++i) {
        // The index is captured by value because the loop changes it while earlier threads are
        // still running.
        threads.emplace_back([&, i] {
            auto opened = open_project_document(
                m_app, R"({"schema":"vorlix-zantro","version":1,"opener":)" + std::to_string(i) + "}");
            // A failure is kept as text, so it shows up in the comparisons after the join.
            replies[i] = opened ? *opened : "error: " + opened.error();
        });
    }
    for (auto& t : threads) t.join();
    for (const auto& reply : replies) EXPECT_EQ(reply, replies[0]);
    // Which opener wins is not fixed, so the row is compared with a reply. This also catches six
    // openers failing alike, which would pass the check above.
    EXPECT_EQ(stored_document(), replies[0]);
}

}  // namespace
}  // namespace zantro::stores
