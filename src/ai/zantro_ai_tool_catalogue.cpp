/*
 * Turns constant parameter tables into the JSON definitions of tools. The tables of the groups are
 * joined once into a single list, a lookup scans that list by name, and the entry found is
 * rendered by two functions that call each other, one for the fields of an object and one for a
 * single parameter. Nesting in a table thus becomes the same nesting in the schema.
 */
#include "ai/zantro_ai_tool_catalogue.h"

#include "ai/zantro_ai_tools_workspace.h"

#include <vector>

namespace zantro::ai {
namespace {

using Json = nlohmann::json;

std::string_view type_name(ParamKind kind) {
    switch (kind) {
    case ParamKind::string: return "string";
    case ParamKind::integer: return "integer";
    case ParamKind::number: return "number";
    case ParamKind::boolean: return "boolean";
    case ParamKind::array: return "array";
    case ParamKind::object: return "object";
    }
    // Serves only values outside the enumeration; without a default label a compiler can warn
    // about a kind left out above.
    return "string";
}

Json object_schema(std::span<const ParamSpec> fields);

Json property_schema(const ParamSpec& spec) {
    Json schema = Json::object();
    // Replaces the whole object, so it has to run before any other key is set. The next line then
    // overwrites "type", which turns a nullable object into ["object", "null"] and keeps its
    // properties.
    if (spec.kind == ParamKind::object) schema = object_schema(spec.fields);
    schema["type"] = spec.nullable ? Json::array({type_name(spec.kind), "null"}) : Json(type_name(spec.kind));
    // An enumeration keeps its type beside the values, so a nullable one reads
    // {"enum": [..., null], "type": [base, "null"]}.
    if (!spec.enum_strings.empty() || !spec.enum_integers.empty()) {
        Json values = Json::array();
        for (const auto value : spec.enum_strings) values.push_back(value);
        for (const auto value : spec.enum_integers) values.push_back(value);
        // The type alone would not admit null: beside an enum, a value must also be one of those
        // listed.
        if (spec.nullable) values.push_back(nullptr);
        schema["enum"] = std::move(values);
    }
    // These tests ask whether a bound is set, not what it is, so a minimum of 0 is still written.
    if (spec.minimum) schema["minimum"] = *spec.minimum;
    if (spec.maximum) schema["maximum"] = *spec.maximum;
    if (spec.min_length) schema["minLength"] = *spec.min_length;
    if (spec.max_length) schema["maxLength"] = *spec.max_length;
    if (spec.kind == ParamKind::array && spec.items != nullptr) schema["items"] = property_schema(*spec.items);
    if (spec.min_items) schema["minItems"] = *spec.min_items;
    if (spec.max_items) schema["maxItems"] = *spec.max_items;
    return schema;
}

Json object_schema(std::span<const ParamSpec> fields) {
    Json properties = Json::object();
    Json required = Json::array();
    for (const ParamSpec& field : fields) {
        properties[std::string(field.name)] = property_schema(field);
        // The properties are kept sorted by key, so the table order survives only here: fields b,
        // a give required ["b","a"].
        required.push_back(field.name);
    }
    return Json{{"type", "object"},
                {"properties", std::move(properties)},
                {"required", std::move(required)},
                {"additionalProperties", false}};
}

}  // namespace

// Each group of assistant tools keeps its entries in a source file of its own.
std::span<const ToolEntry> media_tool_entries();
std::span<const ToolEntry> mcp_tool_entries();
std::span<const ToolEntry> explorer_tool_entries();
std::span<const ToolEntry> ai_package_tool_entries();
std::span<const ToolEntry> inscription_tool_entries();
std::span<const ToolEntry> market_research_tool_entries();
std::span<const ToolEntry> file_box_tool_entries();
std::span<const ToolEntry> bridge_tool_entries();
std::span<const ToolEntry> agent_wallet_tool_entries();
std::span<const ToolEntry> vorlix_tool_entries();

namespace {

// The groups of assistant tools, in the order the page's registry lists them,
// then the tools the registry does not list. A group joins with one line here.
using GroupEntries = std::span<const ToolEntry> (*)();
// The order also settles duplicates: find_tool returns the first entry with a matching name.
constexpr GroupEntries kGroups[] = {
    media_tool_entries,
    mcp_tool_entries,
    explorer_tool_entries,
    ai_package_tool_entries,
    inscription_tool_entries,
    market_research_tool_entries,
    file_box_tool_entries,
    bridge_tool_entries,
    workspace_tool_entries,
    agent_wallet_tool_entries,
    vorlix_tool_entries,
};

}  // namespace

std::span<const ToolEntry> tool_catalogue() {
    // Built on the first call, which the language makes safe across threads, and kept until the
    // program ends. The copied entries hold only views and spans, so the groups' names, texts and
    // parameter tables need static storage too.
    static const std::vector<ToolEntry> entries = [] {
        std::vector<ToolEntry> all;
        for (const GroupEntries group : kGroups) {
            const auto entries = group();
            all.insert(all.end(), entries.begin(), entries.end());
        }
        return all;
    }();
    return entries;
}

// The pointer leads into the caller's array and is valid only as long as that array is.
const ToolEntry* find_tool(std::span<const ToolEntry> catalogue, std::string_view name) {
    for (const ToolEntry& entry : catalogue) {
        if (entry.name == name) return &entry;
    }
    return nullptr;
}

Json tool_definition(const ToolEntry& entry) {
    return Json{{"type", "function"},
                {"name", entry.name},
                {"description", entry.description},
                {"strict", true},
                {"parameters", object_schema(entry.params)}};
}

Result<Json> build_tool_definition(std::string_view name, std::span<const ToolEntry> catalogue) {
    const ToolEntry* entry = find_tool(catalogue, name);
    if (entry == nullptr) return make_error(std::string(kUnknownTool));
    return tool_definition(*entry);
}

}  // namespace zantro::ai
