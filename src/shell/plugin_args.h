// The arguments of the shell's plug-in commands and of the automation-only
// test commands, read with the shared strict decoder. Failures read as the
// dispatcher's do: "invalid args `key` for command `command`: <reason>", and
// an absent required key's reason is "command <command> missing required key
// <key>". Members a command does not know are ignored. Pure; any thread.
#pragma once

#include "common/result.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zantro::shell {

// Reads members of one plug-in call's arguments in the order asked. The first
// failure is kept and later reads return empty values; an argument value that
// is not an object fails the first read with decode::arguments_not_an_object().
class PluginArgs {
public:
    PluginArgs(const nlohmann::json& args, std::string_view command) : m_args(args), m_command(command) {}

    bool ok() const { return !m_failure.has_value(); }
    // The first failure's text; empty while ok().
    const std::string& error() const;

    std::string text(std::string_view key);
    std::int64_t i64(std::string_view key);
    // Any value; absent is null.
    nlohmann::json any(std::string_view key);

    // Any member through a decoder of the shape Result<T>(const json&).
    template <typename T, typename Decoder>
    std::optional<T> optional(std::string_view key, Decoder&& decoder) {
        const nlohmann::json* member = find(key);
        if (member == nullptr || member->is_null()) return std::nullopt;
        Result<T> decoded = decoder(*member);
        if (!decoded) {
            fail(key, decoded.error());
            return std::nullopt;
        }
        return std::move(decoded).value();
    }

private:
    const nlohmann::json* find(std::string_view key);
    void fail(std::string_view key, std::string_view reason);

    const nlohmann::json& m_args;
    std::string m_command;
    std::optional<std::string> m_failure;
};

struct DialogFilter {
    std::string name;
    std::vector<std::string> extensions;
};

// plugin:dialog|open, |save and |message take {options: {...}}; absent or
// null options are all defaults.
struct DialogOptions {
    std::string title;
    std::string default_path;  // "defaultPath"
    bool directory = false;
    bool multiple = false;
    std::vector<DialogFilter> filters;
    std::string message;           // message dialog
    std::string kind = "info";     // message dialog: "info", "warning" or "error"
    std::string ok_label;          // message dialog: "okLabel", empty for the default
    std::string cancel_label;      // message dialog: "cancelLabel", empty for none
};
Result<DialogOptions> decode_dialog_options(const nlohmann::json& args, std::string_view command);

// plugin:event|listen {event, handler}, |unlisten {event, eventId}, |emit
// {event, payload}.
struct EventArgs {
    std::string event;
    std::int64_t id = 0;         // listen, unlisten
    nlohmann::json payload;      // emit
};
Result<EventArgs> decode_event_args(const nlohmann::json& args, std::string_view command);

// plugin:fs|read_file {path}, |write_file {path, data (base64)}. The
// arguments are the call's own: `data` is moved out of them.
struct FsArgs {
    std::string path;
    std::string data;
};
Result<FsArgs> decode_fs_args(nlohmann::json&& args, std::string_view command);

// plugin:zantro-test|echo {size}: a reply of that many bytes, bounded so that
// a call cannot exhaust memory.
inline constexpr std::uint64_t kMaxEchoBytes = 64ull * 1024 * 1024;
Result<std::uint64_t> decode_echo_size(const nlohmann::json& args);

// plugin:zantro-test|emit {event, payload}.
Result<EventArgs> decode_test_emit(const nlohmann::json& args);

}  // namespace zantro::shell
