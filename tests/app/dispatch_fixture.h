// Helpers for driving the real dispatcher in tests: a reply sink that records
// every reply it gets, and messages built from a name and a payload.
#pragma once

#include "common/command_message.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

namespace zantro::testing {

class RecordingSink : public ReplySink {
public:
    void resolve(ReplyValue value) override {
        std::lock_guard lock(m_mutex);
        ++m_replies;
        m_text = value.dump();
        m_value = nlohmann::json(value);
        m_resolved = true;
        m_changed.notify_all();
    }
    void reject(std::string error) override {
        std::lock_guard lock(m_mutex);
        ++m_replies;
        m_error = std::move(error);
        m_changed.notify_all();
    }

    // Waits (bounded) for the first reply; false when none came.
    bool wait(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] { return m_replies > 0; });
    }
    int replies() const {
        std::lock_guard lock(m_mutex);
        return m_replies;
    }
    bool resolved() const {
        std::lock_guard lock(m_mutex);
        return m_resolved;
    }
    nlohmann::json value() const {
        std::lock_guard lock(m_mutex);
        return m_value;
    }
    // The reply as the page receives it: members in the order they were sent.
    std::string text() const {
        std::lock_guard lock(m_mutex);
        return m_text;
    }
    std::string error() const {
        std::lock_guard lock(m_mutex);
        return m_error;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_replies = 0;
    bool m_resolved = false;
    nlohmann::json m_value;
    std::string m_text;
    std::string m_error;
};

// A body's answer as a plain JSON value, for tests that compare values; the
// member order is checked on the reply text (RecordingSink::text).
inline Result<nlohmann::json> json_result(Result<ReplyValue> answer) {
    if (!answer) return std::move(answer).take_error();
    return nlohmann::json(answer.value());
}

inline CommandMessage make_message(std::string name, std::variant<nlohmann::json, BytesPayload> payload,
                                   const std::shared_ptr<RecordingSink>& sink) {
    CommandMessage message;
    message.reply = ReplyChannel(name, sink);
    message.name = std::move(name);
    message.payload = std::move(payload);
    message.app = std::make_shared<AppHandle>();
    return message;
}

}  // namespace zantro::testing
