// The assistant's tool catalogue (module zantro_ai_tools): for a tool name,
// the function definition the model is offered, in the strict form of the
// Responses API. Every object schema lists all its properties in `required`
// (in the tool's parameter order) and allows no others; a parameter the model
// may leave unset admits null instead of being optional. Definitions are plain
// JSON objects whose keys serialise in ascending byte order, so one name always
// yields the same bytes. Constant data and pure functions; any thread.
#pragma once

#include "common/result.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace zantro::ai {

inline constexpr std::string_view kUnknownTool = "Unknown Zantro tool.";

enum class ParamKind { string, integer, number, boolean, array, object };

// One parameter (or, without a name, the element of an array). Bounds are
// inclusive; lengths count characters.
struct ParamSpec {
    std::string_view name;
    ParamKind kind = ParamKind::string;
    bool nullable = false;
    // An enumeration: the allowed values in order (null is added last when
    // nullable). Strings or integers, not both.
    std::span<const std::string_view> enum_strings = {};
    std::span<const std::int64_t> enum_integers = {};
    std::optional<std::int64_t> minimum = {};
    std::optional<std::int64_t> maximum = {};
    std::optional<std::uint64_t> min_length = {};
    std::optional<std::uint64_t> max_length = {};
    // Arrays: the element, and the item count bounds.
    const ParamSpec* items = nullptr;
    std::optional<std::uint64_t> min_items = {};
    std::optional<std::uint64_t> max_items = {};
    // Objects (a nested object, or the element of an array of objects).
    std::span<const ParamSpec> fields = {};
};

// The element of an array of plain strings.
inline constexpr ParamSpec kStringItem{.kind = ParamKind::string};

struct ToolEntry {
    std::string_view name;
    std::string_view description;  // what the model is told about the tool
    std::span<const ParamSpec> params;
};

// Every tool the model can be offered. Each group of assistant tools adds its
// entries to the table in zantro_ai_tool_catalogue.cpp.
std::span<const ToolEntry> tool_catalogue();

// The entry whose name equals `name` byte for byte, or nullptr. No trimming,
// no case folding, no prefix match.
const ToolEntry* find_tool(std::span<const ToolEntry> catalogue, std::string_view name);

// {description, name, parameters, strict: true, type: "function"} for one entry.
nlohmann::json tool_definition(const ToolEntry& entry);

// The definition of a catalogue tool, or "Unknown Zantro tool.".
Result<nlohmann::json> build_tool_definition(std::string_view name,
                                             std::span<const ToolEntry> catalogue = tool_catalogue());

}  // namespace zantro::ai
