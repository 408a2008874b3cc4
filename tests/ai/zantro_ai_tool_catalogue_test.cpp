// The assistant's tool catalogue against golden definitions (one compact JSON
// line per tool, written from the tool texts independently of the schema
// code), and the strict-mode rules over every entry the catalogue holds.
#include "ai/zantro_ai_tool_catalogue.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

namespace zantro::ai {
namespace {

using Json = nlohmann::json;

// A file that cannot be opened gives an empty list rather than an error, so the caller has to
// check for that.
std::vector<std::string> golden_lines(const char* file) {
    std::ifstream in(std::string(ZANTRO_TEST_FIXTURES) + "/" + file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        // Skips blank lines, which would otherwise reach the JSON parser and make it throw.
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

// The names come from the golden lines, so this finds a tool that is missing or changed. An entry
// that is in the catalogue but not in these files goes unnoticed here.
TEST(ZantroAiToolCatalogue, GroupsMatchTheirGoldenDefinitionsByteForByte) {
    for (const char* file : {"file_box_explorer_market_tools.jsonl", "wallet_inscription_package_media_tools.jsonl"}) {
        const auto lines = golden_lines(file);
        // Without this check an unreadable file would pass, as the loop below would have nothing
        // to compare.
        ASSERT_FALSE(lines.empty()) << file;
        for (const std::string& line : lines) {
            const std::string name = Json::parse(line)["name"];
            auto definition = build_tool_definition(name);
            ASSERT_TRUE(definition) << name;
            // Compared as text, not as parsed values, so the golden lines must have sorted keys
            // and no spaces, just as dump() writes them.
            EXPECT_EQ(definition->dump(), line) << name;
            // A second build is a new value with the same bytes.
            EXPECT_EQ(build_tool_definition(name)->dump(), line) << name;
        }
    }
}

TEST(ZantroAiToolCatalogue, SchemaFormsTheModelRelyOn) {
    // Looks up one part of a definition by its JSON pointer. A path that does not exist makes at()
    // throw, so a renamed parameter fails the test.
    const auto property = [](std::string_view tool, const char* pointer) {
        return build_tool_definition(tool)->at(Json::json_pointer(pointer)).dump();
    };
    // The fee rate is pinned two ways, and a nullable enumeration ends in null.
    EXPECT_EQ(property("vorlix_inscription_plan", "/parameters/properties/feeRate"), R"({"enum":[1],"type":"number"})");
    // Null appears in both the enumeration and the type; with only one of them the schema would
    // not accept it.
    EXPECT_EQ(property("zantro_inscription_prepare", "/parameters/properties/feeRate"),
              R"({"enum":[1,null],"type":["number","null"]})");
    EXPECT_EQ(property("vorlix_inscription_plan", "/parameters/properties/items"),
              R"({"items":{"additionalProperties":false,"properties":{"contentType":{"type":"string"},)"
              R"("size":{"maximum":380000,"minimum":1,"type":"integer"}},"required":["size","contentType"],)"
              R"("type":"object"},"maxItems":100,"minItems":1,"type":"array"})");
    EXPECT_EQ(property("file_box_write_text", "/parameters/required"), R"(["path","content","expectedContent"])");
    // The type is plain "string" here, so null is not accepted for this tool's expectedContent.
    EXPECT_EQ(property("file_box_update_json", "/parameters/properties/expectedContent"), R"({"type":"string"})");
    EXPECT_EQ(property("zantro_bridge_status", "/parameters"),
              R"({"additionalProperties":false,"properties":{},"required":[],"type":"object"})");
    // Actions the tools leave open stay plain strings.
    for (const auto& [tool, key] : {std::pair{"zantro_explorer_organize", "action"}, {"elevenlabs_read", "resource"},
                                    {"elevenlabs_generate", "operation"}, {"zantro_mcp_read", "action"}}) {
        // The whole property is compared, so an enumeration or a length limit added to one of
        // these would fail.
        EXPECT_EQ(property(tool, (std::string("/parameters/properties/") + key).c_str()), R"({"type":"string"})") << tool;
    }
    // The marketplace named is the one the collection address rule accepts first.
    EXPECT_TRUE(build_tool_definition("market_floor_research")->at("description").get<std::string>().starts_with(
        "Research and save an AI-attributed BTC floor from an exact public Gamma or MAGISAT.IO collection URL."));
}

// Checks one object schema and calls itself for arrays of objects, extending the path in "where"
// so that a failure names the tool and the parameter. It returns void because ASSERT needs that,
// and a failed ASSERT leaves only this call.
void expect_strict(const Json& schema, const std::string& where) {
    ASSERT_EQ(schema.at("type"), "object") << where;
    EXPECT_EQ(schema.at("additionalProperties"), false) << where;
    std::set<std::string> required;
    // The set alone would hide a name listed twice, so the result of each insert is checked as
    // well.
    for (const auto& name : schema.at("required")) EXPECT_TRUE(required.insert(name.get<std::string>()).second) << where;
    std::set<std::string> properties;
    for (const auto& [name, property] : schema.at("properties").items()) {
        properties.insert(name);
        // Keywords that must not appear on a parameter, whatever their value.
        for (const char* banned : {"description", "default", "format", "pattern", "title"}) {
            EXPECT_FALSE(property.contains(banned)) << where << "." << name;
        }
        if (property.contains("items") && property["items"].contains("properties")) {
            expect_strict(property["items"], where + "." + name);
        }
    }
    // Equal sets work both ways: no property is optional, and no required name lacks a property.
    // An optional value has to be expressed as a nullable type instead.
    EXPECT_EQ(required, properties) << where;
}

// Walks the catalogue itself, so a newly added entry is covered without a golden line.
TEST(ZantroAiToolCatalogue, EveryEntryIsStrictAndNamedOnce) {
    std::set<std::string_view> names;
    for (const ToolEntry& entry : tool_catalogue()) {
        EXPECT_TRUE(names.insert(entry.name).second) << entry.name;
        // Built from the entry and not looked up by name, so an entry hidden behind a duplicate
        // name would still be checked.
        const Json definition = tool_definition(entry);
        EXPECT_EQ(definition["strict"], true);
        EXPECT_FALSE(entry.description.empty()) << entry.name;
        expect_strict(definition["parameters"], std::string(entry.name));
    }
    // Near misses of a real name, in capitals or with a trailing space, fail in the same way as an
    // empty or unknown one.
    for (const char* name : {"FILE_BOX_LIST", "file_box_list ", "", "zantro_ulvex"}) {
        auto definition = build_tool_definition(name);
        ASSERT_FALSE(definition) << name;
        EXPECT_EQ(definition.error(), kUnknownTool);
    }
}

}  // namespace
}  // namespace zantro::ai
