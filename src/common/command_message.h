// One call of the page as the shell delivers it to the application's invoke
// handler: the command name, its payload and the reply channel. Plain C++ so
// that the dispatcher and every command body can be tested without a window.
#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <concepts>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "common/result.h"

namespace zantro {

// A reply value. Its objects keep their members in the order in which they
// were built, so a record written in a fixed order reaches the page in that
// order; a value built as nlohmann::json arrives with its keys sorted, as that
// type keeps them.
using ReplyValue = nlohmann::ordered_json;

// Appends a member to a reply object without looking for an equal key: for
// keys that are known to be distinct and already in the order wanted (the
// keys of a std::map). An insertion-ordered object searches itself on every
// operator[], which costs seconds for tens of thousands of members.
inline void append_member(ReplyValue& object, std::string key, ReplyValue value) {
    using Members = std::vector<std::pair<const std::string, ReplyValue>>;
    static_cast<Members&>(object.get_ref<ReplyValue::object_t&>()).emplace_back(std::move(key), std::move(value));
}

// A nlohmann::json value as a reply value, its keys in the sorted order it
// holds them. Strings are moved, not copied (replies may carry whole files).
ReplyValue to_reply_value(nlohmann::json value);

// Where a reply goes. The shell implements it over the web view; tests
// implement it by recording. Called at most once per message, from any thread.
class ReplySink {
public:
    virtual ~ReplySink() = default;
    virtual void resolve(ReplyValue value) = 0;
    virtual void reject(std::string error) = 0;
};

// Exactly one reply per call. The first resolve or reject wins; later ones are
// dropped. A channel whose last copy is destroyed without a reply rejects, so
// an accepted call can never be left waiting.
class ReplyChannel {
public:
    ReplyChannel() = default;
    ReplyChannel(std::string command, std::shared_ptr<ReplySink> sink)
        : m_state(std::make_shared<State>(std::move(command), std::move(sink))) {}

    void resolve(ReplyValue value) const {
        if (m_state && !m_state->replied.exchange(true)) m_state->sink->resolve(std::move(value));
    }
    template <typename J>
        requires std::same_as<std::remove_cvref_t<J>, nlohmann::json>
    void resolve(J&& value) const {
        resolve(to_reply_value(nlohmann::json(std::forward<J>(value))));
    }
    void reject(std::string error) const {
        if (m_state && !m_state->replied.exchange(true)) m_state->sink->reject(std::move(error));
    }
    void reply(Result<ReplyValue> result) const {
        if (result) resolve(std::move(result.value()));
        else reject(std::move(result).take_error().text);
    }
    template <typename R>
        requires std::same_as<std::remove_cvref_t<R>, Result<nlohmann::json>>
    void reply(R&& result) const {
        if (result) resolve(std::move(result.value()));
        else reject(std::move(result).take_error().text);
    }
    bool replied() const { return m_state && m_state->replied.load(); }

private:
    struct State {
        State(std::string c, std::shared_ptr<ReplySink> s) : command(std::move(c)), sink(std::move(s)) {}
        ~State() {
            if (!replied.exchange(true)) sink->reject("Command " + command + " ended without a reply.");
        }
        std::string command;
        std::shared_ptr<ReplySink> sink;
        std::atomic<bool> replied{false};
    };
    std::shared_ptr<State> m_state;
};

// What a command body may use of the application (it is not a JSON argument).
struct AppHandle {
    // Answers the application data folder, or "unknown path".
    std::function<Result<std::filesystem::path>()> app_data_folder;
    // The folder of files the program reads at run time (the AI runtime worker).
    std::filesystem::path resource_folder;
    // Sends an event to the page; any thread.
    std::function<void(std::string_view event, const nlohmann::json& payload)> emit;
    // The same with a payload that is already one JSON text in valid UTF-8
    // (a checked record as it arrived), sent on as it stands; may be unset.
    std::function<void(std::string_view event, std::string json_text)> emit_json;
};

struct BytesPayload {
    std::vector<std::uint8_t> bytes;
};

struct CommandMessage {
    std::string name;
    std::variant<nlohmann::json, BytesPayload> payload;
    ReplyChannel reply;
    std::shared_ptr<const AppHandle> app;
};

// The application's invoke handler: true when it took the message (a reply has
// been or will be sent), false when the name is not one of its commands (the
// shell then rejects with "Command <name> not found").
using InvokeHandler = std::function<bool(CommandMessage& message)>;

}  // namespace zantro
