/*
 * Rebuilds a page call from the messages it arrived in and turns it into a command name with its
 * payload. When long texts follow, begin opens an entry under the call's id, add fills it piece by
 * piece, and the finished Call leaves the map together with its reply channel. take_texts then
 * joins the pieces into the list that parse_shell_message puts back into the arguments as `side`
 * directs. The map of gathering calls is the only state that lasts between messages.
 */
#include "shell/shell_message.h"

#include "common/base64.h"
#include "common/json_decode.h"
#include "common/json_write.h"

#include <charconv>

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

    // Without `args` the call gets an empty object, so top-level side texts still have a place; an
    // explicit null stays null and is refused once there are side texts.
    nlohmann::json args = nlohmann::json::object();
    if (auto found = envelope.find("args"); found != envelope.end()) args = std::move(*found);

    // Where each side text goes: an argument's name, or an argument's name
    // and the member of that object argument.
    static const nlohmann::json kNoSide = nlohmann::json::array();
    const nlohmann::json* side = &kNoSide;
    if (auto found = envelope.find("side"); found != envelope.end()) side = &*found;
    if (!side->is_array() || side->size() != extras.size()) return invalid();
    if (!extras.empty() && (bytes || !args.is_object())) return invalid();
    for (std::size_t i = 0; i < extras.size(); ++i) {
        // Side texts become JSON strings that bodies may store or write out.
        if (!json_write::is_valid_utf8(extras[i])) return invalid();
        const nlohmann::json& place = (*side)[i];
        // With args {"file": {}} and side ["title", ["file", "body"]], the first text becomes
        // args.title and the second args.file.body. A plain name may create or replace a member,
        // but a pair needs its outer object to exist already.
        if (place.is_string()) {
            args[place.get_ref<const std::string&>()] = std::move(extras[i]);
            continue;
        }
        if (!place.is_array() || place.size() != 2 || !place[0].is_string() || !place[1].is_string()) return invalid();
        auto outer = args.find(place[0].get_ref<const std::string&>());
        if (outer == args.end() || !outer->is_object()) return invalid();
        (*outer)[place[1].get_ref<const std::string&>()] = std::move(extras[i]);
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

std::optional<std::pair<std::uint64_t, std::uint64_t>> parse_number_pair(std::string_view text) {
    const auto number = [](std::string_view digits) -> std::optional<std::uint64_t> {
        std::uint64_t value = 0;
        if (digits.empty() || digits.front() < '0' || digits.front() > '9') return std::nullopt;
        const auto* end = digits.data() + digits.size();
        auto [stop, error] = std::from_chars(digits.data(), end, value);
        // Overflow sets `error`, and leftover characters leave `stop` short of the end: "7 1"
        // gives {7, 1}, while "7 1x" and "7 1 2" are refused.
        if (error != std::errc() || stop != end) return std::nullopt;
        return value;
    };
    const auto space = text.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    auto first = number(text.substr(0, space));
    auto second = number(text.substr(space + 1));
    if (!first || !second) return std::nullopt;
    return std::pair{*first, *second};
}

Status CallAssembly::begin(std::uint64_t id, std::uint64_t count, std::string envelope, ReplyChannel reply) {
    // The old call goes before `count` is looked at, so even a begin that is itself refused ends
    // it.
    if (auto stale = m_calls.find(id); stale != m_calls.end()) {
        stale->second.call.reply.reject(std::string(kInvalidMessage));
        m_calls.erase(stale);
    }
    if (count == 0) {
        reply.reject(std::string(kInvalidMessage));
        return make_error(std::string(kInvalidMessage));
    }
    Gathering gathering{.count = count, .call = {.envelope = std::move(envelope), .texts = {}, .reply = std::move(reply)}};
    // While a call gathers, `texts` is never empty and its last list is the text now arriving; add
    // calls back() relying on this.
    gathering.call.texts.emplace_back();
    m_calls.emplace(id, std::move(gathering));
    return {};
}

Result<std::optional<CallAssembly::Call>> CallAssembly::add(std::uint64_t id, bool last, std::string_view piece) {
    auto copy = std::make_shared<const std::string>(piece);
    // The view looks into the string on the heap, which stays put when the shared_ptr is moved
    // into the Piece.
    const std::string_view text = *copy;
    return add(id, last, Piece{.text = text, .owner = std::move(copy)});
}

Result<std::optional<CallAssembly::Call>> CallAssembly::add(std::uint64_t id, bool last, Piece piece) {
    auto found = m_calls.find(id);
    if (found == m_calls.end()) return make_error(std::string(kInvalidMessage));
    Gathering& gathering = found->second;
    // An empty piece is not stored, but its `last` still counts, so an empty text keeps its place
    // and comes out as "".
    if (!piece.text.empty()) gathering.call.texts.back().push_back(std::move(piece));
    if (!last) return std::optional<Call>();
    // With count 2, the end of the first text finds size 1 and opens a second list; the next end
    // finds size 2 and completes the call.
    if (gathering.call.texts.size() < gathering.count) {
        gathering.call.texts.emplace_back();
        return std::optional<Call>();
    }
    Call call = std::move(gathering.call);
    m_calls.erase(found);
    return std::optional<Call>(std::move(call));
}

std::vector<std::string> CallAssembly::Call::take_texts() {
    std::vector<std::string> whole;
    whole.reserve(texts.size());
    for (auto& pieces : texts) {
        std::size_t size = 0;
        for (const Piece& piece : pieces) size += piece.text.size();
        std::string& text = whole.emplace_back();
        text.reserve(size);
        for (const Piece& piece : pieces) text.append(piece.text);
        // Letting go text by text means the pieces of one joined text need not stay in memory
        // while the next is copied.
        pieces.clear();
    }
    texts.clear();
    return whole;
}

void CallAssembly::clear() {
    for (auto& [id, gathering] : m_calls) gathering.call.reply.reject(std::string(kInvalidMessage));
    m_calls.clear();
}

}  // namespace zantro::shell
