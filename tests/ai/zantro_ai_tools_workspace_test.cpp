/*
 * Pins the workspace tool definitions that the model receives. The expected definitions come from
 * a fixture file with one JSON object per line; their names are matched by position with
 * workspace_tool_entries, and each name is then built through build_tool_definition and compared
 * byte for byte. The other tests build definitions by name too, and check the rules behind them:
 * which keys are required, which tools share a body, and where null is allowed. An intended change
 * to a definition therefore needs its fixture line changed, and often a list here as well.
 */
#include "ai/zantro_ai_tool_catalogue.h"
#include "ai/zantro_ai_tools_workspace.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace zantro::ai {
namespace {

using Json = nlohmann::json;

// One expected definition per line, in registry order, written in the exact
// bytes the model receives.
std::vector<std::string> expected_lines() {
    // A file that cannot be opened simply gives no lines; the check for 14 lines in the test below
    // turns that into a failure.
    std::ifstream in(std::string(ZANTRO_TEST_FIXTURES) + "/workspace_tool_definitions.jsonl");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

TEST(ZantroAiWorkspaceTools, DefinitionsMatchTheirExpectedBytesInRegistryOrder) {
    const std::vector<std::string> lines = expected_lines();
    const auto entries = workspace_tool_entries();
    ASSERT_EQ(lines.size(), 14u);
    ASSERT_EQ(entries.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string name = Json::parse(lines[i]).at("name");
        EXPECT_EQ(entries[i].name, name) << "position " << i;
        // Through the whole catalogue, as the tool step asks for it.
        const auto built = build_tool_definition(name);
        ASSERT_TRUE(built.ok()) << name;
        EXPECT_EQ(built->dump(), lines[i]) << name;
        // A second build must give the same bytes, so building a definition may not leave anything
        // behind that alters the next one.
        EXPECT_EQ(build_tool_definition(name)->dump(), built->dump()) << name;
    }
}

// The page's executors refuse any argument object whose keys differ from
// these lists, so the schema must ask the model for exactly them.
TEST(ZantroAiWorkspaceTools, RequiredKeysAreTheExecutorsKeyLists) {
    // The order within each list matters, as it is compared with the required array. The loop sees
    // only the tools named here, so a new tool needs its own entry.
    const std::map<std::string, std::vector<std::string>> keys = {
        {"zantro_theme_assets", {"path"}},
        {"zantro_builder", {"action", "manifest", "sample"}},
        {"workspace_list_tools", {}},
        {"workspace_set_tool_visibility", {"toolId", "visible"}},
        {"counter_count_assets", {"scope"}},
        {"counter_count_collection_items", {"scope"}},
        {"counter_floor_total", {"scope"}},
        {"tessuro_run", {"history", "startDate", "horizonDays", "current", "target", "futureActual",
                         "scenarioDailyPercent", "model", "direction", "metric", "unit"}},
        {"zantro_view_read", {}},
        {"zantro_view_change", {"field", "value"}},
        {"zantro_help_read", {"query", "articleId"}},
        {"zantro_help_open", {"articleId"}},
        {"scheduler_list_tasks", {}},
        {"scheduler_manage_task", {"operation", "taskId", "title", "prompt", "intervalHours", "toolNames"}},
    };
    for (const auto& [name, list] : keys) {
        const Json parameters = build_tool_definition(name)->at("parameters");
        EXPECT_EQ(parameters.at("required"), Json(list)) << name;
        // With the required keys already matched, an equal number of properties rules out an
        // optional one that the executor would refuse.
        EXPECT_EQ(parameters.at("properties").size(), list.size()) << name;
        EXPECT_EQ(parameters.at("additionalProperties"), false) << name;
    }
}

TEST(ZantroAiWorkspaceTools, SharedCounterBodyAndNotableSchemas) {
    // The two counter tools must differ in name only, descriptions included, so the names are
    // removed before comparing.
    Json assets = *build_tool_definition("counter_count_assets");
    Json items = *build_tool_definition("counter_count_collection_items");
    EXPECT_EQ(items.at("name"), "counter_count_collection_items");
    assets.erase("name");
    items.erase("name");
    EXPECT_EQ(assets, items);

    const Json builder = *build_tool_definition("zantro_builder");
    // The two spaces after "audit." are part of the exact text and must not be tidied.
    EXPECT_NE(builder.at("description").get<std::string>().find("audit.  status lists"), std::string::npos);
    const Json actions = builder.at("parameters").at("properties").at("action").at("enum");
    ASSERT_EQ(actions.size(), 19u);
    EXPECT_EQ(actions.front(), "status");
    EXPECT_EQ(actions.back(), "cancel_preview");

    const Json task = build_tool_definition("scheduler_manage_task")->at("parameters").at("properties");
    // Every key is required, so a task without an interval is expressed by null, which has to be
    // in both the enum and the type.
    EXPECT_EQ(task.at("intervalHours").at("enum"), Json::parse("[1,3,6,12,24,48,168,null]"));
    EXPECT_EQ(task.at("intervalHours").at("type"), Json::parse(R"(["integer","null"])"));
    EXPECT_EQ(task.at("toolNames").at("type"), Json::parse(R"(["array","null"])"));

    const Json history = build_tool_definition("tessuro_run")->at("parameters").at("properties").at("history");
    EXPECT_EQ(history.at("items").at("additionalProperties"), false);
    EXPECT_EQ(history.at("items").at("required"), Json::parse(R"(["date","value"])"));
}

}  // namespace
}  // namespace zantro::ai
