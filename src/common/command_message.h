// One call of the page as the shell delivers it to the application's invoke
// handler: the command name, its payload and the reply channel. Plain C++ so
// that the dispatcher and every command body can be tested without a window.
#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/result.h"

namespace zantro {

// Where a reply goes. The shell implements it over the web view; tests
// implement it by recording. Called at most once per message, from any thread.
class ReplySink {
public:
    virtual ~ReplySink() = default;
    virtual void resolve(nlohmann::json value) = 0;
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

    void resolve(nlohmann::json value) const {
        if (m_state && !m_state->replied.exchange(true)) m_state->sink->resolve(std::move(value));
    }
    void reject(std::string error) const {
        if (m_state && !m_state->replied.exchange(true)) m_state->sink->reject(std::move(error));
    }
    void reply(Result<nlohmann::json> result) const {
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
