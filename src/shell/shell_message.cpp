#include "shell/shell_message.h"

#include "common/base64.h"
#include "common/json_decode.h"
#include "common/json_write.h"

namespace zantro::shell {

Result<ShellMessage> parse_shell_message(std::string_view text, std::vector<std::string> extras) {
    const auto invalid = [] { return make_error(std::string(kInvalidMessage)); };
    auto parsed = decode::parse(text);
    if (!parsed || !parsed->is_object()) return invalid();
    nlohmann::json& envelope = *parsed;

    auto cmd = envelope.find("cmd");
    if (cmd == envelope.end() || !cmd->is_string()) return invalid();
    ShellMessage message{.name = std::move(cmd->get_ref<std::string&>()), .payload = {}};

    bool bytes = false;
    if (auto kind = envelope.find("kind"); kind != envelope.end()) {
        static constexpr std::string_view kKinds[] = {"json", "bytes"};
        auto name = decode::variant(*kind, kKinds);
        if (!name) return invalid();
        bytes = *name == "bytes";
    }

    nlohmann::json args = nlohmann::json::object();
    if (auto found = envelope.find("args"); found != envelope.end()) args = std::move(*found);

    std::vector<std::string> side;
    if (auto found = envelope.find("side"); found != envelope.end()) {
        auto names = decode::text_list(*found);
        if (!names) return invalid();
        side = std::move(*names);
    }
    if (side.size() != extras.size()) return invalid();
    if (!extras.empty() && (bytes || !args.is_object())) return invalid();
    for (std::size_t i = 0; i < extras.size(); ++i) {
        // Side texts become JSON strings that bodies may store or write out.
        if (!json_write::is_valid_utf8(extras[i])) return invalid();
        args[side[i]] = std::move(extras[i]);
    }

    if (bytes) {
        if (!args.is_string()) return invalid();
        auto decoded = base64::decode(args.get_ref<const std::string&>());
        if (!decoded) return invalid();
        message.payload = BytesPayload{std::move(*decoded)};
    } else {
        message.payload = std::move(args);
    }
    return message;
}

}  // namespace zantro::shell
