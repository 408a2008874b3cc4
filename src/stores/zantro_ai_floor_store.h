// Researched floors store: the latest accepted floor per Bitcoin collection
// that the assistant read from a public marketplace page, and the history of
// every accepted observation, in zantro_ai_floors and zantro_ai_floor_history.
// Called by the zantro_ai_floors_read and zantro_ai_floor_save bodies on the
// blocking pool; its own texts are "Invalid collection key." and "Invalid or
// expired AI floor observation.", besides the collection address rule's and the
// clock's texts and SQLite's or the JSON reader's messages.
#pragma once

#include "common/command_message.h"
#include "common/result.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace zantro::stores {

inline constexpr std::string_view kInvalidCollectionKey = "Invalid collection key.";
inline constexpr std::string_view kInvalidAiFloor = "Invalid or expired AI floor observation.";

struct AiFloor {
    std::string key;  // JSON text of ["bitcoin", collection name]
    double amount = 0;
    std::string currency;
    std::string source_url;
    std::uint64_t observed_at = 0;  // milliseconds since the epoch
    std::string evidence;
};

// Ordered by collection key, byte by byte.
using AiFloors = std::map<std::string, AiFloor>;

// Exactly the six keys; any other key is refused.
Result<AiFloor> decode_ai_floor(const nlohmann::json& value);
// The stored payload: the six fields in their fixed order.
nlohmann::ordered_json ai_floor_json(const AiFloor& floor);
// The read reply: collection keys in ascending byte order.
ReplyValue ai_floors_json(const AiFloors& floors);

// The checks of a new observation against the clock, in their fixed order.
Status check_ai_floor(const AiFloor& floor);

// Every current floor; one unreadable payload fails the whole read.
Result<AiFloors> read_ai_floors(const AppHandle& app);
// Stores an observation that passed check_ai_floor.
Status save_ai_floor(const AppHandle& app, const AiFloor& floor);

}  // namespace zantro::stores
