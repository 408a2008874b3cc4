// The bodies of the application's commands, registered by name by each
// subsystem. The dispatcher owns the command table (names, modes, argument
// keys and types) and all argument decoding; a body receives its arguments
// already decoded and never sees the transport.
//
// A subsystem exposes one function, register_<area>_commands(CommandRegistry&),
// called once at start-up (src/app/subsystem_commands.cpp). A command of the
// table without a registered body answers that its feature is not available
// yet.
#pragma once

#include "common/command_message.h"
#include "common/result.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace zantro::app {

// One decoded argument. Which alternative a key holds follows its declared
// type: text and provider -> std::string; optional text -> optional<string>;
// flag -> bool; optional flag -> optional<bool>; count -> uint64_t; optional
// count -> optional<uint64_t>; index -> uint32_t; optional port ->
// optional<uint16_t>; list of text -> vector<string>; list of values, value
// and record -> json (a record has passed its type's decoder).
using ArgValue = std::variant<std::string, std::optional<std::string>, bool, std::optional<bool>,
                              std::uint64_t, std::optional<std::uint64_t>, std::uint32_t,
                              std::optional<std::uint16_t>, std::vector<std::string>, nlohmann::json>;

// The decoded arguments of one call. Accessors name the key as the command
// table declares it; asking for an undeclared key or the wrong type is a
// programming error and aborts.
class CommandArgs {
public:
    void add(std::string key, ArgValue value) { m_args.emplace_back(std::move(key), std::move(value)); }

    const std::string& text(std::string_view key) const { return get<std::string>(key); }
    const std::optional<std::string>& optional_text(std::string_view key) const {
        return get<std::optional<std::string>>(key);
    }
    bool flag(std::string_view key) const { return get<bool>(key); }
    std::optional<bool> optional_flag(std::string_view key) const { return get<std::optional<bool>>(key); }
    std::uint64_t count(std::string_view key) const { return get<std::uint64_t>(key); }
    std::optional<std::uint64_t> optional_count(std::string_view key) const {
        return get<std::optional<std::uint64_t>>(key);
    }
    std::uint32_t index(std::string_view key) const { return get<std::uint32_t>(key); }
    std::optional<std::uint16_t> optional_port(std::string_view key) const {
        return get<std::optional<std::uint16_t>>(key);
    }
    const std::vector<std::string>& text_list(std::string_view key) const {
        return get<std::vector<std::string>>(key);
    }
    // list of values, value and record arguments.
    const nlohmann::json& json(std::string_view key) const { return get<nlohmann::json>(key); }

private:
    template <typename T>
    const T& get(std::string_view key) const {
        for (const auto& [name, value] : m_args) {
            if (name == key) return std::get<T>(value);
        }
        std::abort();
    }
    std::vector<std::pair<std::string, ArgValue>> m_args;
};

// A command body: decoded arguments and the application handle in, the JSON
// reply or the error text out. Asynchronous commands run their body on the
// blocking pool, so a body may block (SQLite, files, child processes, HTTP).
//
// The reply goes out exactly as the body built it: a body that answers a
// record whose members have a fixed order builds it as nlohmann::ordered_json
// (ReplyValue); a body that answers nlohmann::json has it sent with its keys
// sorted, as that type keeps them.
class CommandBody {
public:
    using Function = std::function<Result<ReplyValue>(const CommandArgs& args, const AppHandle& app)>;

    CommandBody() = default;
    template <typename F>
        requires(!std::is_same_v<F, CommandBody> && std::is_invocable_v<const F&, const CommandArgs&, const AppHandle&>)
    CommandBody(F body) {
        using Answer = std::invoke_result_t<const F&, const CommandArgs&, const AppHandle&>;
        if constexpr (std::is_same_v<Answer, Result<ReplyValue>> || std::is_same_v<Answer, ReplyValue>) {
            m_body = std::move(body);
        } else {
            m_body = [body = std::move(body)](const CommandArgs& args, const AppHandle& app) -> Result<ReplyValue> {
                Result<nlohmann::json> answer = body(args, app);
                if (!answer) return std::move(answer).take_error();
                return to_reply_value(std::move(answer).value());
            };
        }
    }

    Result<ReplyValue> operator()(const CommandArgs& args, const AppHandle& app) const { return m_body(args, app); }
    explicit operator bool() const { return static_cast<bool>(m_body); }

private:
    Function m_body;
};

// Checks a record argument of a named type (CategoryEdit, MediaRecord, ...).
// Answers the decoder's reason ("missing field `key`", "invalid type: string
// \"x\", expected u64"), which the dispatcher wraps into the argument error.
// A decoder checks one record; where an argument is an object from key to
// records or an array of records (the `legacy` of the asset status, personal
// records and transactions opens), the dispatcher checks the container and
// runs the decoder on each entry. The type names are those of the command
// table (src/app/command_table.cpp); without a decoder the dispatcher only
// checks the JSON shape. Build decoders with decode::ObjectReader
// (src/common/json_decode.h).
using RecordDecoder = std::function<Status(const nlohmann::json& value)>;

class CommandRegistry {
public:
    virtual ~CommandRegistry() = default;
    // name must be a command of the table; registering twice replaces.
    virtual void add_body(std::string_view name, CommandBody body) = 0;
    // type is the record type name the command table gives the argument.
    virtual void add_record_type(std::string_view type, RecordDecoder decoder) = 0;
};

}  // namespace zantro::app
