/*
 * Exercises JSON decoding at three levels: text to json through decode::parse, json to a typed
 * value through functions such as decode::u64, and whole objects through decode::ObjectReader.
 * Most expectations pin the exact reason text, so a reworded message fails here just like a
 * changed rule. The parser is also compared with itself: a parse that keeps only the upper levels,
 * or that takes its text in short runs, must give the same reasons as a plain parse of the whole
 * text.
 */
#include "common/json_decode.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

using nlohmann::json;
using namespace zantro;

namespace {

// Runs one decoder over a JSON text and answers "ok:<value>" or the reason.
template <typename T>
std::string outcome(Result<T> result) {
    // The reason comes back bare while a success gets the "ok:" prefix, so one expected string per
    // row can stand for either.
    if (!result) return result.error();
    // std::to_string takes no std::string and would print a bool as 1 or 0, so both have their own
    // branch; if constexpr drops the branches that would not compile for T.
    if constexpr (std::is_same_v<T, std::string>) return "ok:" + result.value();
    else if constexpr (std::is_same_v<T, bool>) return result.value() ? "ok:true" : "ok:false";
    else return "ok:" + std::to_string(result.value());
}

struct Case {
    const char* input;
    // Each decoder gives a string whatever type it decodes, which lets one table mix u64, text,
    // boolean and variant rows.
    std::function<std::string(const json&)> decoder;
    const char* expected;
};

std::string u64_of(const json& v) { return outcome(decode::u64(v)); }
std::string u32_of(const json& v) { return outcome(decode::u32(v)); }
std::string u16_of(const json& v) { return outcome(decode::u16(v)); }
std::string i64_of(const json& v) { return outcome(decode::i64(v)); }
std::string text_of(const json& v) { return outcome(decode::text(v)); }
std::string bool_of(const json& v) { return outcome(decode::boolean(v)); }
// Matching is exact, so a capital letter or a trailing space makes the variant unknown. The reason
// lists the names in the order of kNames, so reordering the array changes the expected texts.
std::string provider_of(const json& v) {
    static constexpr std::string_view kNames[] = {"openai", "claude", "local"};
    return outcome(decode::variant(v, kNames));
}

}  // namespace

TEST(ZantroJsonDecode, DecodesValuesStrictly) {
    // The spelling of a number decides its kind: 1.0 and 1e3 are whole but still floating point,
    // so u64 refuses them. A wrong kind answers "invalid type"; an integer out of range answers
    // "invalid value", as 65536 does for u16. 18446744073709551616 is one above the largest u64,
    // is held as floating point and so counts as a wrong type.
    const Case cases[] = {
        {"0", u64_of, "ok:0"},
        {"18446744073709551615", u64_of, "ok:18446744073709551615"},
        {"18446744073709551616", u64_of, "invalid type: floating point `18446744073709551616.0`, expected u64"},
        {"-1", u64_of, "invalid value: integer `-1`, expected u64"},
        {"-0", u64_of, "ok:0"},
        {"1.0", u64_of, "invalid type: floating point `1.0`, expected u64"},
        {"1.5", u64_of, "invalid type: floating point `1.5`, expected u64"},
        {"1e3", u64_of, "invalid type: floating point `1000.0`, expected u64"},
        {"-0.0", u64_of, "invalid type: floating point `-0.0`, expected u64"},
        {"1e-7", u64_of, "invalid type: floating point `0.0000001`, expected u64"},
        {"\"5\"", u64_of, "invalid type: string \"5\", expected u64"},
        {"true", u64_of, "invalid type: boolean `true`, expected u64"},
        {"null", u64_of, "invalid type: null, expected u64"},
        {"[]", u64_of, "invalid type: sequence, expected u64"},
        {"{}", u64_of, "invalid type: map, expected u64"},
        {"4294967295", u32_of, "ok:4294967295"},
        {"4294967296", u32_of, "invalid value: integer `4294967296`, expected u32"},
        {"65535", u16_of, "ok:65535"},
        {"65536", u16_of, "invalid value: integer `65536`, expected u16"},
        {"-9223372036854775808", i64_of, "ok:-9223372036854775808"},
        {"9223372036854775808", i64_of, "invalid value: integer `9223372036854775808`, expected i64"},
        {"\"x\"", text_of, "ok:x"},
        {"\"a\\\"b\\\\c\\nd\\u0001\"", u64_of, "invalid type: string \"a\\\"b\\\\c\\nd\\u{1}\", expected u64"},
        {"7", text_of, "invalid type: integer `7`, expected a string"},
        {"false", bool_of, "ok:false"},
        {"\"true\"", bool_of, "invalid type: string \"true\", expected a boolean"},
        {"0", bool_of, "invalid type: integer `0`, expected a boolean"},
        {"\"local\"", provider_of, "ok:local"},
        {"\"Local\"", provider_of, "unknown variant `Local`, expected one of `openai`, `claude`, `local`"},
        {"\"openai \"", provider_of, "unknown variant `openai `, expected one of `openai`, `claude`, `local`"},
        {"1", provider_of, "invalid type: integer `1`, expected a string"},
    };
    for (const Case& c : cases) {
        auto parsed = decode::parse(c.input);
        // A row that does not parse leaves nothing to decode, so it ends the test; a wrong answer
        // below only marks its row and the loop goes on.
        ASSERT_TRUE(parsed) << c.input << ": " << parsed.error();
        EXPECT_EQ(c.decoder(*parsed), c.expected) << c.input;
    }
}

TEST(ZantroJsonDecode, ValuesBuiltInCodeDecodeLikeParsedOnes) {
    // A positive signed integer (as C++ code builds it) is still a u64.
    EXPECT_EQ(*decode::u64(json(5)), 5u);
    EXPECT_EQ(decode::u64(json(-5)).error(), "invalid value: integer `-5`, expected u64");
    // f64 accepts an integer, while u64 does not accept a floating point number even when it is
    // whole.
    EXPECT_EQ(*decode::f64(json(3)), 3.0);
}

TEST(ZantroJsonDecode, TextListNamesTheFirstBadElement) {
    // The list has two bad elements, 2 and true, and only the earlier one is reported, with the
    // same reason a single text would give and no index.
    EXPECT_EQ(decode::text_list(json::parse(R"(["a", 2, true])")).error(),
              "invalid type: integer `2`, expected a string");
    EXPECT_EQ(decode::text_list(json::parse(R"("a")")).error(), "invalid type: string \"a\", expected a sequence");
    EXPECT_EQ(decode::text_list(json::parse(R"(["a","b"])"))->size(), 2u);
}

TEST(ZantroJsonDecode, ParseRefusesBadInput) {
    // rfind with position 0 tests for a prefix, so the place is pinned and the rest of the message
    // is left open. The text has three characters, which puts its unexpected end at column 4.
    EXPECT_EQ(decode::parse("[1,").error().rfind("parse error at line 1, column 4", 0), 0u);
    EXPECT_FALSE(decode::parse("\"\\ud800\""));           // lone surrogate
    EXPECT_FALSE(decode::parse(std::string("\"\xff\"")));  // invalid UTF-8
    EXPECT_FALSE(decode::parse("{} {}"));                  // trailing content
    // The reader takes a NUL for the end of the text; a raw NUL is refused
    // wherever it stands.
    EXPECT_EQ(decode::parse(std::string("{}\0 tail", 7)).error(),
              "parse error at line 1, column 3: syntax error while parsing value - invalid literal; last read: "
              "'<U+0000>'; expected end of input");
    // The explicit length keeps the NUL in the string. Columns restart after the newline: "2]" and
    // two spaces fill columns 1 to 4, so the NUL stands at column 5.
    EXPECT_EQ(decode::parse(std::string("[1,\n2]  \0", 10)).error().rfind("parse error at line 2, column 5: ", 0), 0u);
    EXPECT_FALSE(decode::parse(std::string("[\0]", 3)));
    EXPECT_FALSE(decode::parse(std::string("\"a\0\"", 4)));
    EXPECT_TRUE(decode::parse("\"a\\u0000\""));  // an escaped NUL is text like any other
    // 128 nested arrays are the deepest accepted. One more fails with a reason that carries no
    // line or column.
    EXPECT_EQ(decode::parse(std::string(129, '[') + std::string(129, ']')).error(), "recursion limit exceeded");
    EXPECT_TRUE(decode::parse(std::string(128, '[') + std::string(128, ']')));
}

TEST(ZantroJsonDecode, DuplicateKeysAreRefusedOnlyWhenAsked) {
    const char* text = R"({"outer": {"a": 1, "b": 2, "a": 3}})";
    // Without the option the later value wins: "a" is first 1, then 3.
    EXPECT_EQ((*decode::parse(text))["outer"]["a"], 3);
    // The repeated key sits inside "outer", so the check must reach nested objects; the reason
    // names the key without its path.
    EXPECT_EQ(decode::parse(text, {.reject_duplicate_keys = true}).error(), "duplicate field `a`");
    // The same key in two different objects is not a duplicate.
    EXPECT_TRUE(decode::parse(R"([{"a": 1}, {"a": 2}])", {.reject_duplicate_keys = true}));
}

TEST(ZantroJsonDecode, KeptDepthEmptiesDeeperContainersButChecksThem) {
    const char* text = R"({"schema": "s", "n": 1, "list": [{"a": [1, 2]}, 3], "map": {"k": "v"}, "none": null})";
    // Depth 1 keeps the top object with its plain values, while "list" and "map" remain as empty
    // containers of their own kind. Depth 2 also keeps what stands directly in those two, so the
    // object inside "list" becomes {} and the 3 beside it stays.
    auto top = decode::parse(text, {.kept_depth = 1});
    ASSERT_TRUE(top) << top.error();
    EXPECT_EQ(*top, nlohmann::json::parse(R"({"schema": "s", "n": 1, "list": [], "map": {}, "none": null})"));
    EXPECT_EQ(*decode::parse(text, {.kept_depth = 2}),
              nlohmann::json::parse(R"({"schema": "s", "n": 1, "list": [{}, 3], "map": {"k": "v"}, "none": null})"));
    // At depth 0 even the outermost container is emptied, but a plain value on its own is no
    // container and stays.
    EXPECT_EQ(*decode::parse("[1, [2]]", {.kept_depth = 0}), nlohmann::json::array());
    EXPECT_EQ(*decode::parse("7", {.kept_depth = 0}), 7);

    // What is not kept is still read: every fault deep inside still fails the
    // parse with the same reason as a full one.
    const std::vector<std::string> bad = {
        R"({"list": [{"a": 1,}]})",            // syntax
        "{\"list\": [\"\xff\"]}",              // invalid UTF-8
        R"({"list": ["\ud800"]})",             // lone surrogate
        std::string("{\"list\": [\"a\0\"]}", 16),  // raw NUL
        "{\"list\": " + std::string(128, '[') + std::string(128, ']') + "}",  // too deep
    };
    // The last text puts 128 arrays inside an object, 129 levels in all and one over the limit, so
    // levels must be counted even where nothing is kept.
    for (const std::string& case_text : bad) {
        auto full = decode::parse(case_text);
        auto shallow = decode::parse(case_text, {.kept_depth = 1});
        ASSERT_FALSE(full) << case_text;
        ASSERT_FALSE(shallow) << case_text;
        EXPECT_EQ(shallow.error(), full.error());
    }
    // The repeated key is in an object at the third level, which depth 1 drops, so keys must be
    // compared before contents are discarded.
    EXPECT_EQ(decode::parse(R"({"list": [{"a": 1, "a": 2}]})", {.reject_duplicate_keys = true, .kept_depth = 1})
                  .error(),
              "duplicate field `a`");
}

// A text handed out in runs of a fixed length.
class FixedRuns final : public decode::TextRuns {
public:
    // Only a view is stored, so the text must outlive this object. The length must be above zero,
    // or next() would give empty runs without ever moving on.
    FixedRuns(std::string_view text, std::size_t length) : m_text(text), m_length(length) {}
    // substr shortens the last run to what is left, and at the very end it gives an empty view
    // instead of throwing. Seven bytes in runs of three come out as 3, 3, 1 and then empty runs.
    std::string_view next() override {
        const std::string_view run = m_text.substr(m_at, m_length);
        m_at += run.size();
        ++m_taken;
        return run;
    }
    bool all_taken() const { return m_at == m_text.size(); }

private:
    std::string_view m_text;
    std::size_t m_length;
    // Grows by the size of the run really cut, so it never passes the end of the text, which
    // substr would answer with an exception.
    std::size_t m_at = 0;
    std::size_t m_taken = 0;
};

TEST(ZantroJsonDecode, ParseOfRunsAnswersAsParseOfTheWholeText) {
    // Runs cut inside multi-byte characters, escapes, numbers and literals.
    const std::vector<std::string> texts = {
        R"({"schema": "s", "list": [{"a": [1, 2]}, 3], "map": {"k": "v"}, "none": null, "yes": true})",
        "{\"text\": \"Gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x98\x80\", \"esc\": \"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\\ud83d\\ude00\"}",
        R"({"big": 18446744073709551615, "bigger": 18446744073709551616, "neg": -9223372036854775808, "zero": -0,
            "float": 1.5e-300, "tiny": 1e-400})",
        R"({"a": 1, "a": [2], "b": {"c": 1, "c": 2}})",
        "\xEF\xBB\xBF{\"bom\": 1}",
        "\n\t {\"spaced\" : [ ]\r\n}\n",
        // Faults, each answered with the same reason.
        R"({"list": [{"a": 1,}]})",
        "{\"list\": [\"\xff\"]}",
        "{\"cut\": \"\xe2\x82\"}",
        R"({"list": ["\ud800"]})",
        R"({"n": 1e400})",
        R"({"n": 01})",
        "{} {}",
        "{\"a\": 1",
        std::string("{\"list\": [\"a\0\"]}", 16),
        std::string("{}\0 tail", 7),
        std::string("[1,\n2]\n  \0", 10),
        std::string(129, '[') + std::string(129, ']'),
        "",
    };
    for (const std::string& text : texts) {
        for (const decode::ParseOptions& options : {decode::ParseOptions{}, decode::ParseOptions{.kept_depth = 1},
                                                    decode::ParseOptions{.reject_duplicate_keys = true}}) {
            const auto whole = decode::parse(text, options);
            // Length 1 cuts between all bytes. The last length exceeds the text, so everything
            // arrives in one run, and the + 1 keeps it above zero for the empty text.
            for (std::size_t length : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, text.size() + 1}) {
                // The runs cannot be rewound, so each parse needs a fresh object.
                FixedRuns runs(text, length);
                const auto by_runs = decode::parse(runs, options);
                // Expected after a failure too: the text of 129 opening brackets breaks the limit
                // with 129 closing ones still to come, yet all of it must be taken.
                EXPECT_TRUE(runs.all_taken()) << text;
                ASSERT_EQ(bool(by_runs), bool(whole)) << text << " in runs of " << length;
                if (whole) {
                    // Dumped texts are compared because json equality treats 1 and 1.0 as equal,
                    // while their texts differ.
                    EXPECT_EQ(by_runs->dump(), whole->dump()) << text;
                } else {
                    // Reasons can contain a line and column, so positions have to be counted
                    // across the borders of runs.
                    EXPECT_EQ(by_runs.error(), whole.error()) << text << " in runs of " << length;
                }
            }
        }
    }
}

TEST(ZantroJsonDecode, ObjectReaderKeepsTheFirstFailure) {
    json value = json::parse(R"({"name": "n", "count": "7", "extra": 1})");
    decode::ObjectReader r(value, "struct Thing");
    EXPECT_EQ(r.text("name"), "n");
    // A failed read still returns a value, here 0, and stores its reason. The missing field read
    // next does not replace that reason, so a caller may read several fields and check once
    // afterwards.
    EXPECT_EQ(r.u64("count"), 0u);
    r.text("missing");
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "invalid type: string \"7\", expected u64");
    EXPECT_EQ(r.status().error(), r.error());
}

TEST(ZantroJsonDecode, ObjectReaderFieldRules) {
    struct ReaderCase {
        const char* input;
        std::function<void(decode::ObjectReader&)> read;
        const char* expected;  // "" means ok
    };
    // Absent and null differ: text() answers "missing field" for the one and "invalid type" for
    // the other. The optional reads accept them as no value but still refuse a wrong type such as
    // 1.5. A value that is no object fails before any field is read, as the first row shows with
    // its empty read.
    const ReaderCase cases[] = {
        {R"([])", [](auto& r) {}, "invalid type: sequence, expected struct Policy"},
        {R"({})", [](auto& r) { r.text("key"); }, "missing field `key`"},
        {R"({"key": null})", [](auto& r) { r.text("key"); }, "invalid type: null, expected a string"},
        {R"({"key": null})", [](auto& r) { EXPECT_FALSE(r.optional_text("key")); }, ""},
        {R"({})", [](auto& r) { EXPECT_FALSE(r.optional_u64("key")); }, ""},
        {R"({"key": 1.5})", [](auto& r) { r.optional_u64("key"); }, "invalid type: floating point `1.5`, expected u64"},
        {R"({"key": null})", [](auto& r) { EXPECT_TRUE(r.value("key").is_null()); }, ""},
        {R"({"key": "Art"})", [](auto& r) { r.variant("key", {"add", "remove"}); },
         "unknown variant `Art`, expected `add` or `remove`"},
        {R"({"a": 1, "z": 2})", [](auto& r) { r.deny_unknown_fields({"a"}); }, "unknown field `z`, expected `a`"},
        {R"({"b": 1})", [](auto& r) { r.deny_unknown_fields({}); }, "unknown field `b`, there are no fields"},
        {R"({"a": 1, "b": 2, "c": 3})", [](auto& r) { r.deny_unknown_fields({"a", "b", "c"}); }, ""},
        {R"({"inner": {"x": true}})",
         [](auto& r) {
             // r is a generic parameter, so the template keyword is needed for the "<" after
             // required to open an argument list.
             r.template required<std::uint64_t>("inner", [](const json& v) -> Result<std::uint64_t> {
                 decode::ObjectReader inner(v, "struct Inner");
                 auto x = inner.u64("x");
                 // The inner reader holds its own failure, which the outer one learns of only
                 // through this return. Without it the 0 from the failed read would pass as a real
                 // value.
                 if (!inner.ok()) return make_error(inner.error());
                 return x;
             });
         },
         "invalid type: boolean `true`, expected u64"},
    };
    for (const ReaderCase& c : cases) {
        json value = json::parse(c.input);
        decode::ObjectReader r(value, "struct Policy");
        c.read(r);
        // error() is empty while nothing has failed, which is why "" can stand for success.
        EXPECT_EQ(r.error(), c.expected) << c.input;
    }
}
