// The table of the application's commands: for each name, the area that owns
// its body, whether it runs at once on the delivering thread or as a task, and
// its arguments in the order they are decoded. Fixed data; the dispatcher is
// built from it and knows no other name. Any thread.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <string_view>

namespace zantro::app {

// The back-end area that registers the body of a command.
enum class Area {
    stores,
    files_box,
    wallet_import,
    agent_wallets,
    market,
    media,
    inscribe,
    plugins,
    ai,
    ai_package,
    dispatcher,  // bodies the dispatcher carries itself
};

enum class Mode {
    synchronous,   // body runs on the thread that delivered the message
    asynchronous,  // body runs as a task; the reply comes from there
};

// What one argument accepts; the decoded alternative of ArgValue follows it
// (src/app/command_registry.h).
enum class ArgType {
    text,           // a string
    optional_text,  // a string; absent or null is none
    flag,           // true or false
    optional_flag,
    count,  // 0..2^64-1
    optional_count,
    index,          // 0..2^32-1
    optional_port,  // 0..65535; absent or null is none
    text_list,      // an array of strings
    value_list,     // an array of any values
    value,          // any value; null is accepted
    provider,       // "openai", "claude" or "local"
    record,         // checked by the decoder registered for the record type
};

// How a record argument is laid out around its record type: the record
// itself, an object from key to record, or an array of records. The decoder
// registered for the type checks one record; the dispatcher checks the
// container and runs the decoder on each entry.
enum class RecordShape { single, map, sequence };

struct ArgSpec {
    std::string_view key;
    ArgType type = ArgType::text;
    std::string_view record_type = {};  // record arguments only
    RecordShape shape = RecordShape::single;
};

inline constexpr std::size_t kMaxArgs = 6;

struct CommandSpec {
    std::string_view name;
    Area area = Area::stores;
    Mode mode = Mode::asynchronous;
    std::array<ArgSpec, kMaxArgs> arg_storage{};
    std::size_t arg_count = 0;

    std::span<const ArgSpec> args() const { return {arg_storage.data(), arg_count}; }
};

inline constexpr std::size_t kCommandCount = 99;
inline constexpr std::array<std::string_view, 3> kProviders = {"openai", "claude", "local"};

// All commands, in no particular order.
std::span<const CommandSpec> command_table();

// The command whose name equals `name` byte for byte over its whole length, or
// nullptr.
const CommandSpec* find_command(std::string_view name);

// The one sentence a command answers while its area has registered no body
// ("File Box is not available yet.").
std::string_view not_available_text(Area area);

}  // namespace zantro::app
