// The envelope of one page call as the bridge script sends it, once the invoke
// key has been checked: the JSON text {"cmd", "kind", "args", "side",
// "options"} and the long text arguments that travelled beside it. Nothing
// here touches the window, so the parser is tested on its own; it never
// throws, and anything the bridge would not send is answered as invalid.
#pragma once

#include "common/command_message.h"
#include "common/result.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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

// "<first> <second>", two decimal whole numbers as the bridge writes them
// beside a message (a call's id and its count of long texts, or a piece's
// call id and whether it ends its text); anything else is nullopt.
std::optional<std::pair<std::uint64_t, std::uint64_t>> parse_number_pair(std::string_view text);

// The calls whose long text arguments are still arriving. The page hands a
// long text over in pieces, each its own message, so that no single post
// holds the page for long; the envelope comes first, then every piece of
// the first text, then of the next. A call is handled only once its last
// piece is in: one cut short is never handled, whatever it asked for.
// Main thread only (messages arrive there in the order they were posted).
class CallAssembly {
public:
    // One piece as read out of the page, and what keeps its bytes alive (the
    // shell's GBytes): a piece is kept as it came, so gathering a document of
    // megabytes copies nothing on the main thread.
    struct Piece {
        std::string_view text;
        std::shared_ptr<const void> owner;
    };
    struct Call {
        std::string envelope;
        std::vector<std::vector<Piece>> texts;  // each long text's pieces, in order
        ReplyChannel reply;

        // Each long text whole, for parse_shell_message's extras: one copy
        // into a string of its final size, after which the pieces are let go.
        // Any thread.
        std::vector<std::string> take_texts();
    };

    // Starts call `id`, whose `count` long texts follow. A call still
    // gathering under the same id (sent by a page that has since been
    // reloaded) is refused as invalid and dropped. `count` 0 is invalid.
    Status begin(std::uint64_t id, std::uint64_t count, std::string envelope, ReplyChannel reply);

    // Appends the next piece of call `id`'s current text; `last` ends that
    // text. Answers the whole call once its last text ended, nullopt while
    // more is to come; a piece of no call gathering is invalid.
    Result<std::optional<Call>> add(std::uint64_t id, bool last, Piece piece);
    // The same with a copy of `piece`.
    Result<std::optional<Call>> add(std::uint64_t id, bool last, std::string_view piece);

    // Drops every call still gathering, each answered as invalid: the page
    // that sent them is gone, and none of them is handled.
    void clear();

    std::size_t gathering() const { return m_calls.size(); }

private:
    struct Gathering {
        std::uint64_t count = 0;
        Call call;
    };
    std::unordered_map<std::uint64_t, Gathering> m_calls;
};

}  // namespace zantro::shell
