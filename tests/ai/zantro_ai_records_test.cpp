// Reply records and the tool catalogue's schema rules: pure values, compared
// against golden JSON text.
#include "ai/zantro_ai_records.h"
#include "ai/zantro_ai_tool_catalogue.h"

#include <gtest/gtest.h>

#include <array>

namespace zantro::ai {
namespace {

using Json = nlohmann::json;

// Gives "null" for a reply without usable counts, so that one table can hold accepted and refused
// replies alike.
std::string usage_text(const std::string& reply) {
    const auto usage = read_token_usage(Json::parse(reply));
    return usage ? token_usage_json(*usage).dump() : "null";
}

// The input and output counts must both be non-negative integers, or there is no usage at all. The
// other counts are optional and never cause a refusal.
TEST(ZantroAiRecords, TokenUsageTakesOnlyWrittenIntegers) {
    // 1200.0 and 1e3 are whole numbers but are written as floating point, so they are refused. A
    // valid total from the reply is taken as it stands, 2000 rather than 1200 + 300 = 1500, while
    // a missing or negative one is replaced by the sum. In the saturating case, adding 1 to the
    // largest 64-bit value would wrap to 0. A cached count given as text becomes 0, and reasoning
    // tokens are not added to the total: 5 + 1 gives 6 with 4 of them present.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"usage":{"input_tokens":1200,"output_tokens":300}})",
         R"({"inputTokens":1200,"outputTokens":300,"cachedTokens":0,"reasoningTokens":0,"totalTokens":1500})"},
        {R"({"usage":{"input_tokens":1200,"output_tokens":300,"total_tokens":2000}})",
         R"({"inputTokens":1200,"outputTokens":300,"cachedTokens":0,"reasoningTokens":0,"totalTokens":2000})"},
        {R"({"usage":{"input_tokens":1200.0,"output_tokens":300}})", "null"},
        {R"({"usage":{"input_tokens":"1200","output_tokens":300}})", "null"},
        {R"({"usage":{"input_tokens":-1,"output_tokens":300}})", "null"},
        {R"({"usage":{"input_tokens":1e3,"output_tokens":300}})", "null"},
        {R"({"usage":{"input_tokens":1200}})", "null"},
        {R"({"usage":null})", "null"},
        {R"({})", "null"},
        {R"([1])", "null"},
        // The total saturates instead of wrapping.
        {R"({"usage":{"input_tokens":18446744073709551615,"output_tokens":1}})",
         R"({"inputTokens":18446744073709551615,"outputTokens":1,"cachedTokens":0,"reasoningTokens":0,"totalTokens":18446744073709551615})"},
        {R"({"usage":{"input_tokens":5,"output_tokens":1,"total_tokens":-2,
             "input_tokens_details":{"cached_tokens":"3"},"output_tokens_details":{"reasoning_tokens":4}}})",
         R"({"inputTokens":5,"outputTokens":1,"cachedTokens":0,"reasoningTokens":4,"totalTokens":6})"},
        {R"({"usage":{"input_tokens":5,"output_tokens":1,"input_tokens_details":{"cached_tokens":2}}})",
         R"({"inputTokens":5,"outputTokens":1,"cachedTokens":2,"reasoningTokens":0,"totalTokens":6})"},
        {R"({"usage":{"input_tokens":5,"output_tokens":1,"input_tokens_details":{}}})",
         R"({"inputTokens":5,"outputTokens":1,"cachedTokens":0,"reasoningTokens":0,"totalTokens":6})"},
    };
    for (const auto& [reply, expected] : cases) EXPECT_EQ(usage_text(reply), expected) << reply;
}

// Two orders meet in this text: the usage members come out in a fixed, unsorted order, while the
// objects inside the output have sorted keys.
TEST(ZantroAiRecords, ToolStepResultKeepsMemberOrderAndItems) {
    ToolStepResult result;
    // The keys are unsorted here on purpose. nlohmann::json sorts object members when it parses,
    // so "z" before "a" comes out as "a" before "z", while the arrays keep their order.
    result.output = Json::parse(R"([{"type":"reasoning","encrypted_content":"e","id":"r"},{"z":1,"a":[2,{"y":0,"b":1}]}])");
    result.text = "A\nB";
    // Five different numbers, so that two swapped fields would show in the text.
    result.usage = TokenUsage{1, 2, 3, 4, 5};
    EXPECT_EQ(tool_step_result_text(result),
              R"({"output":[{"encrypted_content":"e","id":"r","type":"reasoning"},{"a":[2,{"b":1,"y":0}],"z":1}],)"
              R"("text":"A\nB","usage":{"inputTokens":1,"outputTokens":2,"cachedTokens":3,"reasoningTokens":4,"totalTokens":5}})");
    // Without usage the member stays in the text as null, and the empty output and text stay as
    // well: the result has the same three members in each case.
    result.usage.reset();
    result.output = Json::array();
    result.text.clear();
    EXPECT_EQ(tool_step_result_text(result), R"({"output":[],"text":"","usage":null})");
}

TEST(ZantroAiRecords, ReplyTexts) {
    const Json item = Json::parse(R"({"type":"message","content":[
        {"type":"output_text","text":"A"},{"type":"refusal","text":"no"},{"type":"output_text","text":5},
        {"type":"output_text","text":"B"}]})");
    // The refusal is skipped by its type and the number 5 because it is not a string. The two
    // texts left are joined by a newline.
    EXPECT_EQ(ai_reply_output_text(item), "A\nB");
    // An item of another type gives no text, even when its content looks like that of a message.
    EXPECT_EQ(ai_reply_output_text(Json::parse(R"({"type":"reasoning","content":[{"type":"output_text","text":"A"}]})")),
              std::nullopt);
    EXPECT_EQ(ai_reply_output_text(Json::parse(R"({"type":"message","content":"A"})")), std::nullopt);
    // A message whose only text is empty gives nullopt, not an empty string, so a caller sees one
    // kind of "no text".
    EXPECT_EQ(ai_reply_output_text(Json::parse(R"({"type":"message","content":[{"type":"output_text","text":""}]})")),
              std::nullopt);

    // The walk keeps empty texts, so each still adds its separator when joined.
    const Json output = Json::parse(R"([
        {"type":"message","content":[{"type":"output_text","text":"A"},{"type":"output_text","text":""}]},
        {"type":"function_call","name":"x"},
        {"type":"message","content":[{"type":"output_text","text":"B"}]}])");
    // Three texts come back from two messages: the empty one is kept and the function call adds
    // nothing. Joined with newlines they would give "A", a blank line and "B".
    const auto texts = ai_reply_text_items(output);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "A");
    EXPECT_EQ(texts[1], "");
    EXPECT_EQ(texts[2], "B");

    // Works on blocks of type "text" rather than message items, and skips the tool call between
    // them without leaving an empty line.
    EXPECT_EQ(model_response_text(Json::parse(R"([{"type":"text","text":"x"},{"type":"tool_use"},{"type":"text","text":"y"}])")),
              "x\ny");
    // A single block outside an array is not read; the result is an empty string here, not
    // nullopt.
    EXPECT_EQ(model_response_text(Json::parse(R"({"type":"text","text":"x"})")), "");
}

TEST(ZantroAiRecords, SavedConnectionReadsObjectsAndPairs) {
    // The model is written first. Sorted keys would put api_key in front, so the order in this
    // text is deliberate and has to be kept.
    EXPECT_EQ(saved_connection_text({"gpt-x", "sk-1"}), R"({"model":"gpt-x","api_key":"sk-1"})");
    // Two forms are read: an object with both members as strings, in either order and with extra
    // members ignored, or an array of exactly two strings, the model first. A repeated "model" is
    // refused, which a plain parse into nlohmann::json would not notice because it keeps a single
    // value per key. Text after the closing brace is refused too.
    const std::pair<const char*, bool> cases[] = {
        {R"({"model":"m","api_key":"k"})", true},
        {R"( {"api_key":"k","model":"m"} )", true},
        {R"({"model":"m","api_key":"k","extra":[1]})", true},
        {R"(["m","k"])", true},
        {R"({"model":"m"})", false},
        {R"({"model":"m","api_key":"k","model":"n"})", false},
        {R"({"model":"m","api_key":1})", false},
        {R"(["m"])", false},
        {R"(["m","k","x"])", false},
        {R"(["m",1])", false},
        {R"("m")", false},
        {R"({"model":"m","api_key":"k"} x)", false},
        {"", false},
    };
    for (const auto& [text, ok] : cases) {
        auto record = read_saved_connection_record(text);
        // Stops before the record is used if the outcome is not the expected one. Each accepted
        // case holds the same "m" and "k", so one pair of checks serves them all.
        ASSERT_EQ(bool(record), ok) << text;
        if (ok) {
            EXPECT_EQ(record->model, "m");
            EXPECT_EQ(record->api_key, "k");
        }
    }
}

// A small table in the catalogue's own shapes.
constexpr std::array<std::string_view, 3> kModes = {"list", "select", "open"};
// The second field may be null, yet the definition below still lists it as required.
constexpr ParamSpec kPoint[] = {{.name = "x", .kind = ParamKind::number}, {.name = "label", .kind = ParamKind::string, .nullable = true}};
// A named constant at namespace scope, because the array parameter below points to it and a
// constexpr table can only hold addresses of objects with static storage.
constexpr ParamSpec kPointItem{.kind = ParamKind::object, .fields = kPoint};
// A minimum of 0 has to differ from no minimum: offset gets "minimum":0 in the schema, and path
// gets none.
constexpr ParamSpec kListParams[] = {
    {.name = "path", .kind = ParamKind::string},
    {.name = "offset", .kind = ParamKind::integer, .minimum = 0},
};
// The order of path, content and expectedContent is not alphabetical, which lets the test tell
// table order from sorted order.
constexpr ParamSpec kWriteParams[] = {
    {.name = "path", .kind = ParamKind::string, .min_length = 1, .max_length = 512},
    {.name = "content", .kind = ParamKind::string},
    {.name = "expectedContent", .kind = ParamKind::string, .nullable = true},
};
// The mode entry names no kind; its schema below comes out as a string that may be null.
constexpr ParamSpec kShapeParams[] = {
    {.name = "mode", .nullable = true, .enum_strings = kModes},
    {.name = "points", .kind = ParamKind::array, .items = &kPointItem, .max_items = 3650},
    {.name = "days", .kind = ParamKind::integer, .minimum = 1, .maximum = 365},
};
constexpr ToolEntry kTable[] = {
    {.name = "list_things", .description = "List things.", .params = kListParams},
    {.name = "write_things", .description = "Write things.", .params = kWriteParams},
    {.name = "no_params", .description = "Nothing to give.", .params = {}},
    {.name = "shape_things", .description = "Shapes.", .params = kShapeParams},
};

// Builds each entry of the small table and compares the JSON text, so the schema rules are tested
// apart from the real catalogue.
TEST(ZantroAiToolCatalogue, DefinitionsFollowTheSchemaRules) {
    auto list = build_tool_definition("list_things", kTable);
    ASSERT_TRUE(list) << list.error();
    // Object keys are sorted, which puts offset before path under properties, but required is an
    // array and keeps path first, as in the table.
    EXPECT_EQ(list->dump(),
              R"({"description":"List things.","name":"list_things","parameters":{"additionalProperties":false,)"
              R"("properties":{"offset":{"minimum":0,"type":"integer"},"path":{"type":"string"}},)"
              R"("required":["path","offset"],"type":"object"},"strict":true,"type":"function"})");

    // `required` keeps the table's order while keys sort.
    auto write = build_tool_definition("write_things", kTable);
    ASSERT_TRUE(write);
    EXPECT_EQ((*write)["parameters"]["required"].dump(), R"(["path","content","expectedContent"])");
    // A nullable parameter is still in the required list; it is the type that gains "null", so the
    // model has to send the member but may leave it empty.
    EXPECT_EQ((*write)["parameters"]["properties"]["expectedContent"].dump(), R"({"type":["string","null"]})");
    EXPECT_EQ((*write)["parameters"]["properties"]["path"].dump(),
              R"({"maxLength":512,"minLength":1,"type":"string"})");

    auto none = build_tool_definition("no_params", kTable);
    ASSERT_TRUE(none);
    // A tool without parameters still gets a full object schema, with empty properties and an
    // empty required array rather than missing members.
    EXPECT_EQ((*none)["parameters"].dump(),
              R"({"additionalProperties":false,"properties":{},"required":[],"type":"object"})");

    auto shape = build_tool_definition("shape_things", kTable);
    ASSERT_TRUE(shape);
    // Null is added to the enumeration as well as to the type, since a value has to satisfy both.
    // The object inside the array follows the same rules as the outer one, with its own required
    // list and no additional properties.
    EXPECT_EQ((*shape)["parameters"]["properties"].dump(),
              R"({"days":{"maximum":365,"minimum":1,"type":"integer"},)"
              R"("mode":{"enum":["list","select","open",null],"type":["string","null"]},)"
              R"("points":{"items":{"additionalProperties":false,"properties":{"label":{"type":["string","null"]},)"
              R"("x":{"type":"number"}},"required":["x","label"],"type":"object"},"maxItems":3650,"type":"array"}})");

    // Same name, same bytes.
    EXPECT_EQ(build_tool_definition("shape_things", kTable)->dump(), shape->dump());
}

TEST(ZantroAiToolCatalogue, NamesMatchWholeAndExactly) {
    // Names are neither trimmed nor folded to one case, and a name that is shorter or longer by
    // one character does not match. The empty name is unknown as well.
    for (const char* name : {"LIST_THINGS", "list_things ", " list_things", "list_thing", "list_things2", ""}) {
        auto definition = build_tool_definition(name, kTable);
        ASSERT_FALSE(definition) << name;
        EXPECT_EQ(definition.error(), "Unknown Zantro tool.");
    }
}

}  // namespace
}  // namespace zantro::ai
