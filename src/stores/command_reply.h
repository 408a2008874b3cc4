// How the store command bodies (stores_commands.cpp, record_stores_commands.cpp)
// turn a store's answer into a command reply: null for a Status, the value as
// JSON otherwise. A store's error text passes through unchanged.
#pragma once

#include "common/command_message.h"
#include "common/result.h"

#include <nlohmann/json.hpp>

#include <utility>

namespace zantro::stores {

inline Result<nlohmann::json> reply(Status status) {
    if (!status) return std::move(status).take_error();
    return nlohmann::json(nullptr);
}

template <typename T>
Result<nlohmann::json> reply(Result<T> result) {
    if (!result) return std::move(result).take_error();
    return nlohmann::json(std::move(*result));
}

// `to_json` builds the record in its written member order (ReplyValue), which
// the reply keeps.
template <typename T, typename ToJson>
Result<ReplyValue> reply(Result<T> result, ToJson to_json) {
    if (!result) return std::move(result).take_error();
    return ReplyValue(to_json(*result));
}

}  // namespace zantro::stores
