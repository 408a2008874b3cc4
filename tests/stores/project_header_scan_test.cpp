#include "stores/project_header_scan.h"

#include "stores/store_database.h"
#include "stores/zantro_project_store.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace zantro::stores {
namespace {

// Whether SQLite's json_valid, the table's check, accepts the text.
class JsonValid {
public:
    JsonValid() {
        sqlite3* raw = nullptr;
        sqlite3_open(":memory:", &raw);
        m_db = Connection(raw);
    }
    bool operator()(std::string_view text) { return *m_db.query_bool("SELECT json_valid(?1)", text); }

private:
    Connection m_db;
};

std::string doc(std::string_view members) {
    return R"({"schema":"vorlix-zantro","version":1)" + std::string(members) + "}";
}

std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Checks one text both ways: the quick pass accepts only what the reader
// accepts, and check_project_header answers exactly as the reader does.
void expect_agreement(std::string_view text, JsonValid& json_valid) {
    const Status read = read_project_header(text);
    const Status checked = check_project_header(text);
    ASSERT_EQ(static_cast<bool>(checked), static_cast<bool>(read)) << text;
    if (!read) {
        EXPECT_EQ(checked.error(), read.error()) << text;
    }
    if (plainly_accepted_project_text(text)) {
        EXPECT_TRUE(read) << text << ": " << read.error();
        EXPECT_TRUE(json_valid(text)) << text;
    }
}

TEST(ProjectHeaderScan, AcceptsOnlyWhatTheReaderAccepts) {
    struct Case {
        std::string text;
        bool quick;   // the quick pass accepts it
        bool reader;  // the reader accepts it
    };
    const std::vector<Case> cases = {
        // Documents as saved.
        {doc(""), true, true},
        {R"({"version":1,"items":[{"id":"a","schema":2}],"schema":"vorlix-zantro"})", true, true},
        {" \r\n\t{ \"schema\" : \"vorlix-zantro\" ,\n\"version\" :\t1 } \n", true, true},
        {doc(R"(,"a":{},"b":[],"c":[{}],"d":[true,false,null,"",-0,0.5,-1.5e10,1E+2,2e-99,1e99])"), true, true},
        {doc(R"(,"s":"q\" b\\ s\/ \b\f\n\r\t \u00e9\u00E9 \uD83D\uDE00 \u0000 \uFFFF")"), true, true},
        {doc(",\"u\":\"\x7f \xc2\x80 \xdf\xbf \xe0\xa0\x80 \xed\x9f\xbf \xee\x80\x80 \xef\xbf\xbf \xf0\x90\x80\x80 "
             "\xf4\x8f\xbf\xbf \xc3\xa9\xe6\xbc\xa2\""),
         true, true},
        {doc(R"(,"inner":{"schema":1,"version":"x","schema":2})"), true, true},
        {doc(",\"big\":12345678901234567890"), true, true},  // beyond int64, within uint64
        {R"({"sch\u0065ma":"vorlix-zantro","version":1})", true, true},
        {R"({"schema":"vorlix\u002dzantro","version":1})", true, true},
        {doc(",\"n\":1e100"), true, true},
        {doc(",\"n\":1e-400"), true, true},
        {doc(",\"d\":" + nested(kPlainScanMaxDepth - 1)), true, true},
        // Accepted by the reader, left to it.
        {doc(",\"d\":" + nested(kPlainScanMaxDepth)), false, true},
        {doc(",\"d\":" + nested(3000)), false, true},
        {"\xef\xbb\xbf" + doc(""), false, true},  // the reader skips a byte order mark
        {doc(",\"big\":" + std::string(150, '9')), false, true},  // beyond 64 bits: the reader reads a double
        {doc(",\"n\":" + std::string(250, '9')), false, true},
        // Refused: the header.
        {R"({"schema":"vorlix-zantro","version":2})", false, false},
        {R"({"schema":"Vorlix-Zantro","version":1})", false, false},
        {R"({"schema":"vorlix-zantro","version":10})", false, false},
        {R"({"schema":"vorlix-zantro","version":1.0})", false, false},
        {R"({"schema":"vorlix-zantro","version":1e0})", false, false},
        {R"({"schema":"vorlix-zantro","version":"1"})", false, false},
        {R"({"schema":"vorlix-zantro","version":-1})", false, false},
        {R"({"schema":["vorlix-zantro"],"version":1})", false, false},
        {R"({"schema":"vorlix-zantro","version":1,"schema":"vorlix-zantro"})", false, false},
        {R"({"schema":"vorlix-zantro","version":1,"version":1})", false, false},
        {R"({"schema":"vorlix-zantro","sch\u0065ma":"x","version":1})", false, false},
        {R"({"schema":"vorlix-zantro"})", false, false},
        {R"({"version":1})", false, false},
        {"{}", false, false},
        {"[]", false, false},
        {"\"vorlix-zantro\"", false, false},
        {"1", false, false},
        {"", false, false},
        {"  ", false, false},
        // Refused: the grammar.
        {doc(",\"a\":[1,]"), false, false},
        {doc(",\"a\":1,"), false, false},
        {doc(",\"a\":01"), false, false},
        {doc(",\"a\":1."), false, false},
        {doc(",\"a\":.5"), false, false},
        {doc(",\"a\":-"), false, false},
        {doc(",\"a\":+1"), false, false},
        {doc(",\"a\":1e"), false, false},
        {doc(",\"a\":1e+"), false, false},
        {doc(",\"a\":NaN"), false, false},
        {doc(",\"a\":Infinity"), false, false},
        {doc(",\"a\":tru"), false, false},
        {doc(",\"a\":nulll"), false, false},
        {doc(",\"a\":'x'"), false, false},
        {doc(",\"a\" 1"), false, false},
        {doc(",\"a\":1 \"b\":2"), false, false},
        {doc(",\"a\":[1 2]"), false, false},
        {doc(",\"a\":[}"), false, false},
        {doc(",\"a\":{]"), false, false},
        {doc(",/* note */\"a\":1"), false, false},
        {doc(",\"a\":\"open"), false, false},
        {doc("") + " x", false, false},
        {doc("") + "{}", false, false},
        {doc(",\"n\":1e400"), false, false},  // beyond a double
        {doc(",\"n\":-" + std::string(400, '9')), false, false},
        {doc(",\"\xc3\xa9\":1,\xc3\xa9"), false, false},
        {doc("").substr(0, 30), false, false},
        // Refused: string contents.
        {doc(",\"s\":\"tab\there\""), false, false},
        {doc(",\"s\":\"\x1f\""), false, false},
        {doc(",\"s\":\"\\x\""), false, false},
        {doc(",\"s\":\"\\u12\""), false, false},
        {doc(",\"s\":\"\\u12G4\""), false, false},
        {doc(",\"s\":\"\\uD800\""), false, false},
        {doc(",\"s\":\"\\uD800\\u0041\""), false, false},
        {doc(",\"s\":\"\\uD800\\n\""), false, false},
        {doc(",\"s\":\"\\uDC00\""), false, false},
        {doc(",\"s\":\"\\uDBFF\\uDBFF\""), false, false},
        {doc(",\"s\":\"\xc0\x80\""), false, false},
        {doc(",\"s\":\"\xc1\xbf\""), false, false},
        {doc(",\"s\":\"\xe0\x80\x80\""), false, false},
        {doc(",\"s\":\"\xed\xa0\x80\""), false, false},
        {doc(",\"s\":\"\xf0\x80\x80\x80\""), false, false},
        {doc(",\"s\":\"\xf4\x90\x80\x80\""), false, false},
        {doc(",\"s\":\"\xf5\x80\x80\x80\""), false, false},
        {doc(",\"s\":\"\xff\""), false, false},
        {doc(",\"s\":\"\x80\""), false, false},
        {doc(",\"s\":\"\xe2\x82\""), false, false},
        {doc(",\"s\":\"\xe2\x82x\""), false, false},
        // Refused: a raw NUL, wherever it is.
        {doc("") + std::string("\0 tail", 6), false, false},
        {doc("") + std::string("\n\0", 2), false, false},
        {doc(",\"t\":\"a" + std::string(1, '\0') + "\""), false, false},
        {std::string("\0", 1) + doc(""), false, false},
    };
    JsonValid json_valid;
    for (const Case& c : cases) {
        EXPECT_EQ(plainly_accepted_project_text(c.text), c.quick) << c.text;
        EXPECT_EQ(static_cast<bool>(read_project_header(c.text)), c.reader) << c.text;
        expect_agreement(c.text, json_valid);
    }
}

// Every one-byte change, deletion and insertion of a document that uses each
// construct: wherever the quick pass still accepts, the reader and SQLite's
// json_valid do too, so no fault slips past the quick pass.
TEST(ProjectHeaderScan, NoSingleByteChangeSlipsPast) {
    const std::string base = doc(
        ",\"items\":[{\"id\":\"a\\\"b\\\\\\u00e9\\uD83D\\uDE00\",\"n\":-12.5e-3,\"z\":0,\"t\":true,\"f\":false,"
        "\"x\":null},[],{}],\"name\":\"\xc3\xa9\xe6\xbc\xa2\xf0\x9f\x98\x80\",\"big\":12345678901234567890 ");
    ASSERT_TRUE(plainly_accepted_project_text(base));
    const std::string bytes = std::string("\0\x1f \"\\{}[],:01e.-+u\x7f", 19) + "\x80\xbf\xc2\xe0\xed\xf0\xf4\xff";
    JsonValid json_valid;
    for (std::size_t at = 0; at <= base.size(); ++at) {
        if (at < base.size()) expect_agreement(std::string(base).erase(at, 1), json_valid);
        for (char byte : bytes) {
            expect_agreement(std::string(base).insert(at, 1, byte), json_valid);
            if (at < base.size()) {
                std::string changed = base;
                changed[at] = byte;
                expect_agreement(changed, json_valid);
            }
        }
    }
}

// An empty text as the very first check (each test runs in a process of its
// own): the kept parser has no input buffer yet, and it is refused, not read
// through a null one.
TEST(ProjectHeaderScan, AnEmptyTextFirstIsRefused) {
    EXPECT_FALSE(plainly_accepted_project_text(""));
    EXPECT_FALSE(plainly_accepted_project_text(std::string_view{}));
    EXPECT_TRUE(plainly_accepted_project_text(doc("")));
}

// The quick pass keeps its parser from call to call: a verdict never depends
// on what came before (a larger text, a refused one, a growing one), nor on
// checks running at the same time on other threads.
TEST(ProjectHeaderScan, VerdictsDoNotDependOnEarlierOrConcurrentChecks) {
    std::string large = R"({"schema":"vorlix-zantro","version":1,"items":[)";
    for (int i = 0; large.size() < (std::size_t{1} << 20); ++i) {
        large += (i ? ",{\"id\":\"" : "{\"id\":\"") + std::to_string(i) + "\",\"n\":" + std::to_string(i) + ".5}";
    }
    large += "]";
    const std::string good_large = large + "}";
    const std::string bad_large = large + ",}";
    const std::string good_small = doc(",\"a\":[1,2]");
    const std::string bad_small = doc(",\"a\":[1,2}");
    const std::string grown = good_large.substr(0, good_large.size() - 2) + ",{\"id\":\"x\"}]}";
    const std::vector<std::pair<const std::string*, bool>> sequence = {
        {&good_small, true}, {&good_large, true}, {&bad_small, false}, {&good_small, true}, {&bad_large, false},
        {&good_large, true}, {&grown, true},      {&bad_small, false}, {&good_small, true},
    };
    for (const auto& [text, accepted] : sequence) {
        EXPECT_EQ(plainly_accepted_project_text(*text), accepted) << text->substr(0, 80);
    }

    std::vector<std::thread> threads;
    std::vector<int> wrong(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                const auto& [text, accepted] = sequence[(t + round) % sequence.size()];
                if (plainly_accepted_project_text(*text) != accepted) ++wrong[t];
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong, std::vector<int>(8, 0));
}

}  // namespace
}  // namespace zantro::stores
