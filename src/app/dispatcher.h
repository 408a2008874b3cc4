// The command dispatcher: selects a command of the command table by its exact
// name, decodes its arguments in declaration order, runs its body at once
// (synchronous commands) or as a task (asynchronous commands) and sends exactly
// one reply. Argument failures reject with "invalid args `key` for command
// `name`: <reason>"; a command whose area registered no body rejects with that
// area's "... is not available yet." sentence; a body that throws rejects with
// kBodyFailedText. Bodies are registered through CommandRegistry at start-up.
#pragma once

#include "app/command_registry.h"
#include "common/command_message.h"

#include <cstddef>
#include <memory>
#include <string_view>

namespace zantro::app {

// The reply of a command whose body ended with an exception.
inline constexpr std::string_view kBodyFailedText = "The command failed unexpectedly.";

struct DispatcherOptions {
    // Threads that start asynchronous commands and decode their arguments.
    std::size_t task_threads = 2;
    // Threads that run asynchronous bodies, which may block on SQLite, files,
    // child processes and HTTP; more calls than threads wait in line.
    std::size_t blocking_threads = 32;
};

class Dispatcher final : public CommandRegistry {
public:
    explicit Dispatcher(DispatcherOptions options = {});
    // Waits for running bodies; calls still waiting for a thread are dropped,
    // and their reply channels reject.
    ~Dispatcher() override;
    Dispatcher(const Dispatcher&) = delete;
    Dispatcher& operator=(const Dispatcher&) = delete;

    // Registration happens at start-up, before the first dispatch_invoke; it is
    // not safe to register while messages are being dispatched. An unknown
    // command name aborts (a programming error).
    void add_body(std::string_view name, CommandBody body) override;
    void add_record_type(std::string_view type, RecordDecoder decoder) override;

    // Called on the thread that delivers the page's messages, one message at a
    // time. Takes the message (it is moved from) and returns true when its name
    // is a command: a synchronous command has replied before this returns, an
    // asynchronous one replies later from its task. Returns false, leaving the
    // message untouched, when the name is unknown.
    bool dispatch_invoke(CommandMessage& message);

    // An invoke handler that forwards to dispatch_invoke and keeps the
    // dispatcher alive as long as any copy of it exists.
    static InvokeHandler make_handler(std::shared_ptr<Dispatcher> dispatcher);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace zantro::app
