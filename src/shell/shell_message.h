// The envelope of one page call as the bridge script sends it, once the invoke
// key has been checked: the JSON text {"cmd", "kind", "args", "side",
// "options"} and the long text arguments that travelled beside it. Nothing
// here touches the window, so the parser is tested on its own; it never
// throws, and anything the bridge would not send is answered as invalid.
#pragma once

#include "common/command_message.h"
#include "common/result.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zantro::shell {

inline constexpr std::string_view kInvalidMessage = "invalid message";

struct ShellMessage {
    std::string name;
    // The arguments with the side texts put back in their places, or the
    // bytes of a byte payload ("kind": "bytes", args the base64 text).
    std::variant<nlohmann::json, BytesPayload> payload;
};

// Any thread. Fails with kInvalidMessage: not a JSON object, `cmd` absent or
// not text, `kind` other than "json" or "bytes", a byte payload that is not
// base64 text, `side` not a list of texts as long as `extras`, side texts
// without an argument object or not valid UTF-8.
Result<ShellMessage> parse_shell_message(std::string_view text, std::vector<std::string> extras);

}  // namespace zantro::shell
