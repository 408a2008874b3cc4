/*
 * Turns loosely shaped JSON into typed records and writes those records back out. The reply
 * readers are lenient: member gives nullptr for what is absent and count_of passes that on as no
 * count, so an odd reply ends as none or as an empty list. Reading a saved connection is strict
 * instead and reports why it failed. The collected texts are views into the parsed reply, which
 * must outlive them; join_lines turns them into a string of its own.
 */
#include "ai/zantro_ai_records.h"

#include "common/json_decode.h"

#include <limits>

namespace zantro::ai {
namespace {

using Json = nlohmann::json;

// Only whole, non-negative numbers that were written as integers count.
// nlohmann keeps 1200.0 and 1e3 as floats and -1 as a signed integer, so the
// unsigned type alone says "non-negative integer without fraction".
std::optional<std::uint64_t> count_of(const Json* value) {
    if (value == nullptr || !value->is_number_unsigned()) return std::nullopt;
    return value->get<std::uint64_t>();
}

// The pointer leads into object and is good only while that value lives unchanged. A member that
// holds JSON null gives a real pointer, not nullptr, so callers still have to test the type; for a
// null usage, the next member call does so and finds no counts.
const Json* member(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

}  // namespace

std::optional<TokenUsage> read_token_usage(const Json& reply) {
    const Json* usage = member(reply, "usage");
    if (usage == nullptr) return std::nullopt;
    const auto input = count_of(member(*usage, "input_tokens"));
    if (!input) return std::nullopt;
    const auto output = count_of(member(*usage, "output_tokens"));
    if (!output) return std::nullopt;

    TokenUsage out{.input_tokens = *input, .output_tokens = *output};
    // The details are optional. A missing or unusable count becomes 0 here, whereas a missing
    // input or output count discards the whole usage.
    if (const Json* details = member(*usage, "input_tokens_details")) {
        out.cached_tokens = count_of(member(*details, "cached_tokens")).value_or(0);
    }
    if (const Json* details = member(*usage, "output_tokens_details")) {
        out.reasoning_tokens = count_of(member(*details, "reasoning_tokens")).value_or(0);
    }
    // A total stated by the reply is taken as it is, even when it differs from input plus output.
    if (const auto total = count_of(member(*usage, "total_tokens"))) {
        out.total_tokens = *total;
    } else {
        constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
        // Compares against the room left, because the sum itself would already have wrapped. With
        // an output of 10, an input of kMax - 10 adds up to exactly kMax, and kMax - 9 is held
        // there.
        out.total_tokens = *input > kMax - *output ? kMax : *input + *output;
    }
    return out;
}

std::vector<std::string_view> collect_ai_reply_texts(const Json& parts, std::string_view wanted) {
    std::vector<std::string_view> texts;
    if (!parts.is_array()) return texts;
    for (const Json& part : parts) {
        const Json* type = member(part, "type");
        const Json* text = member(part, "text");
        if (type == nullptr || !type->is_string() || type->get_ref<const std::string&>() != wanted) continue;
        if (text == nullptr || !text->is_string()) continue;
        // Refers to the string inside parts without copying it, so parts must not be a temporary
        // that ends before the views are used.
        texts.emplace_back(text->get_ref<const std::string&>());
    }
    return texts;
}

namespace {

std::string join_lines(const std::vector<std::string_view>& texts) {
    std::string joined;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // The separator depends on position, not on content, so an empty text keeps its line: "a",
        // "" and "b" become "a\n\nb".
        if (i > 0) joined += '\n';
        joined += texts[i];
    }
    return joined;
}

bool is_message(const Json& item) {
    const Json* type = member(item, "type");
    return type != nullptr && type->is_string() && type->get_ref<const std::string&>() == "message";
}

}  // namespace

std::optional<std::string> ai_reply_output_text(const Json& item) {
    if (!is_message(item)) return std::nullopt;
    const Json* content = member(item, "content");
    if (content == nullptr) return std::nullopt;
    std::string joined = join_lines(collect_ai_reply_texts(*content, "output_text"));
    // Reached by no matching text or a single empty one. Two empty texts join to one line feed and
    // therefore count as text.
    if (joined.empty()) return std::nullopt;
    return joined;
}

std::vector<std::string_view> ai_reply_text_items(const Json& output) {
    std::vector<std::string_view> texts;
    if (!output.is_array()) return texts;
    for (const Json& item : output) {
        if (!is_message(item)) continue;
        const Json* content = member(item, "content");
        // A message without content is passed over and the walk goes on, so later messages still
        // contribute.
        if (content == nullptr) continue;
        for (const auto text : collect_ai_reply_texts(*content, "output_text")) texts.push_back(text);
    }
    return texts;
}

std::string model_response_text(const Json& content) { return join_lines(collect_ai_reply_texts(content, "text")); }

nlohmann::ordered_json token_usage_json(const TokenUsage& usage) {
    nlohmann::ordered_json out;
    out["inputTokens"] = usage.input_tokens;
    out["outputTokens"] = usage.output_tokens;
    out["cachedTokens"] = usage.cached_tokens;
    out["reasoningTokens"] = usage.reasoning_tokens;
    out["totalTokens"] = usage.total_tokens;
    return out;
}

nlohmann::ordered_json tool_step_result_json(const ToolStepResult& result) {
    nlohmann::ordered_json out;
    // Items keep the reply's values; re-serialised from the parsed form, their
    // members come out in ascending key order.
    out["output"] = nlohmann::ordered_json(result.output);
    out["text"] = result.text;
    // Both branches must have the same type, hence the explicit ordered_json around nullptr.
    out["usage"] = result.usage ? token_usage_json(*result.usage) : nlohmann::ordered_json(nullptr);
    return out;
}

std::string tool_step_result_text(const ToolStepResult& result) {
    // By default dump throws on a string that is not valid UTF-8; replace writes U+FFFD in its
    // place, so such text cannot stop the result. The -1 selects the form without line breaks or
    // indentation.
    return tool_step_result_json(result).dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string saved_connection_text(const SavedConnection& connection) {
    nlohmann::ordered_json out;
    out["model"] = connection.model;
    out["api_key"] = connection.api_key;
    return out.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Result<SavedConnection> read_saved_connection_record(std::string_view bytes) {
    auto parsed = decode::parse(bytes, {.reject_duplicate_keys = true});
    if (!parsed) return std::move(parsed).take_error();
    const Json& value = *parsed;
    if (value.is_array()) {
        // The length is settled before the elements are read, so both indexes below exist. An
        // array of three gives "invalid length 3, expected 2".
        if (value.size() != 2) return make_error("invalid length " + std::to_string(value.size()) + ", expected 2");
        auto model = decode::text(value[0]);
        if (!model) return std::move(model).take_error();
        auto key = decode::text(value[1]);
        if (!key) return std::move(key).take_error();
        return SavedConnection{std::move(*model), std::move(*key)};
    }
    decode::ObjectReader reader(value, "struct SavedConnection");
    // The reader holds on to a failure until asked, so both members are read first and the
    // half-filled record is dropped if ok() then says no.
    SavedConnection connection{.model = reader.text("model"), .api_key = reader.text("api_key")};
    if (!reader.ok()) return make_error(reader.error());
    return connection;
}

}  // namespace zantro::ai
