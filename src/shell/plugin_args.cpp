/*
 * Turns the JSON arguments of plug-in calls into typed structs or a single error text. PluginArgs
 * looks members up by key and keeps its first failure; after that find answers null and the
 * readers return empty values. The decode functions can therefore read member after member and
 * test ok() before handing the struct out. Nested dialog objects go through decode::ObjectReader,
 * and their error becomes the failure of the member that held them.
 */
#include "shell/plugin_args.h"

#include "common/json_decode.h"

namespace zantro::shell {
namespace {

using nlohmann::json;

Result<DialogFilter> decode_filter(const json& value) {
    decode::ObjectReader reader(value, "struct DialogFilter");
    // Braced initialisers run left to right, so name is read before extensions.
    DialogFilter filter{.name = reader.text("name"), .extensions = reader.text_list("extensions")};
    if (!reader.ok()) return make_error(reader.error());
    return filter;
}

Result<DialogOptions> decode_options(const json& value) {
    decode::ObjectReader reader(value, "struct DialogOptions");
    DialogOptions options;
    // value_or fills in whatever the reader gave no value for; the struct counts only once the
    // ok() test at the end has passed.
    options.title = reader.optional_text("title").value_or("");
    options.default_path = reader.optional_text("defaultPath").value_or("");
    options.directory = reader.optional_boolean("directory").value_or(false);
    options.multiple = reader.optional_boolean("multiple").value_or(false);
    options.filters = reader.optional<std::vector<DialogFilter>>("filters", [](const json& list) {
                                return decode::list_of<DialogFilter>(list, decode_filter);
                            }).value_or(std::vector<DialogFilter>{});
    options.message = reader.optional_text("message").value_or("");
    options.ok_label = reader.optional_text("okLabel").value_or("");
    options.cancel_label = reader.optional_text("cancelLabel").value_or("");
    // Static, so the lambda below can use it without a capture.
    static constexpr std::string_view kKinds[] = {"info", "warning", "error"};
    options.kind = reader.optional<std::string>("kind", [](const json& kind) {
                             return decode::variant(kind, kKinds);
                         }).value_or("info");
    if (!reader.ok()) return make_error(reader.error());
    return options;
}

}  // namespace

// Returns a reference, so the empty text has to be a static that outlives the call.
const std::string& PluginArgs::error() const {
    static const std::string kNone;
    return m_failure ? *m_failure : kNone;
}

// Null can mean an earlier failure, no arguments, a wrong argument type or an absent key, so
// callers that need the member must test ok() as well. A pointer returned points into the caller's
// JSON and lasts only as long as that does.
const json* PluginArgs::find(std::string_view key) {
    if (!ok()) return nullptr;
    if (m_args.is_null()) return nullptr;  // no arguments at all
    if (!m_args.is_object()) {
        // Read as an object without members, a list or a number would pass
        // for "no arguments" and every optional member for its default.
        m_failure = decode::arguments_not_an_object(m_args, m_command);
        return nullptr;
    }
    auto it = m_args.find(key);
    return it == m_args.end() ? nullptr : &*it;
}

// A write_file call without a path reads "invalid args `path` for command `write_file`: command
// write_file missing required key path".
void PluginArgs::fail(std::string_view key, std::string_view reason) {
    if (m_failure) return;
    m_failure = "invalid args `" + std::string(key) + "` for command `" + m_command + "`: " + std::string(reason);
}

std::string PluginArgs::text(std::string_view key) {
    if (!ok()) return {};
    // optional answers nullopt for an absent member, a null one and a failed decode. ok() rules
    // out the failed decode, and the second find below tells null from absent.
    auto value = optional<std::string>(key, decode::text);
    if (!value && ok()) {
        // Present as null is the wrong type, as in the dispatcher.
        const json* member = find(key);
        fail(key, member ? decode::invalid_type(*member, decode::kWantString)
                         : "command " + m_command + " missing required key " + std::string(key));
    }
    return std::move(value).value_or("");
}

// Works as text does. The 0 returned on failure looks like a real number, so callers must test
// ok() before using it.
std::int64_t PluginArgs::i64(std::string_view key) {
    if (!ok()) return 0;
    auto value = optional<std::int64_t>(key, decode::i64);
    if (!value && ok()) {
        const json* member = find(key);
        fail(key, member ? decode::invalid_type(*member, decode::kWantI64)
                         : "command " + m_command + " missing required key " + std::string(key));
    }
    return value.value_or(0);
}

// Copies the member. An absent one and a null one look the same here, and only arguments that are
// not an object make this read fail.
json PluginArgs::any(std::string_view key) {
    const json* member = find(key);
    return member ? *member : json();
}

Result<DialogOptions> decode_dialog_options(const json& args, std::string_view command) {
    PluginArgs reader(args, command);
    auto options = reader.optional<DialogOptions>("options", decode_options);
    if (!reader.ok()) return make_error(reader.error());
    return options.value_or(DialogOptions{});
}

Result<EventArgs> decode_event_args(const json& args, std::string_view command) {
    PluginArgs reader(args, command);
    // The event name is read first, so its error wins over one in the id.
    EventArgs out{.event = reader.text("event"), .id = 0, .payload = nullptr};
    // The id has a different key in each command: "handler" when listening, "eventId" when
    // unlistening.
    if (command == "listen") out.id = reader.i64("handler");
    else if (command == "unlisten") out.id = reader.i64("eventId");
    else out.payload = reader.any("payload");
    if (!reader.ok()) return make_error(reader.error());
    return out;
}

Result<FsArgs> decode_fs_args(json&& args, std::string_view command) {
    PluginArgs reader(args, command);
    FsArgs out{.path = reader.text("path"), .data = {}};
    if (command == "write_file") {
        // A whole bundle's base64 text: taken out of the arguments, not copied.
        // Every copy of tens of megabytes is fresh memory, which cost more
        // than decoding it.
        auto data = args.is_object() ? args.find("data") : args.end();
        // The reader refers to these same arguments, so the move comes after path has been copied
        // out and leaves "data" without its text. A missing or wrongly typed member takes the
        // other branch, where text produces the usual error.
        if (reader.ok() && data != args.end() && data->is_string()) out.data = std::move(data->get_ref<std::string&>());
        else out.data = reader.text("data");
    }
    if (!reader.ok()) return make_error(reader.error());
    return out;
}

Result<std::uint64_t> decode_echo_size(const json& args) {
    PluginArgs reader(args, "echo");
    // Exactly 67108864 bytes is accepted and one more is refused. A value that is no u64 keeps the
    // decoder's own error, and an absent size is 0.
    const std::uint64_t size = reader.optional<std::uint64_t>("size", [](const json& value) -> Result<std::uint64_t> {
                                             auto size = decode::u64(value);
                                             if (size && *size > kMaxEchoBytes) {
                                                 return make_error(decode::invalid_value(value, "at most 64 MiB"));
                                             }
                                             return size;
                                         }).value_or(0);
    if (!reader.ok()) return make_error(reader.error());
    return size;
}

// The fixed name selects the payload branch and is also the command named in error texts.
Result<EventArgs> decode_test_emit(const json& args) { return decode_event_args(args, "emit"); }

}  // namespace zantro::shell
