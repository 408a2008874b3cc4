/*
 * Looks up the command of an incoming message, decodes its JSON arguments by the table row and
 * hands them to the registered body. State holds what the calls share: bodies by row index, record
 * decoders by type name and two thread pools. Synchronous calls go through run() on the calling
 * thread; the others go through start_task(), which decodes on one pool and runs the body on the
 * second. Bodies and decoders are read without a lock, so registration has to be finished before
 * the first call.
 */
#include "app/dispatcher.h"

#include "app/command_table.h"
#include "app/wallet_cancel_flag.h"
#include "common/json_decode.h"

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace zantro::app {

namespace {

using nlohmann::json;

std::string args_error(const CommandSpec& spec, const ArgSpec& arg, std::string_view reason) {
    std::string out = "invalid args `";
    out += arg.key;
    out += "` for command `";
    out += spec.name;
    out += "`: ";
    out += reason;
    return out;
}

std::string missing_key_reason(const CommandSpec& spec, const ArgSpec& arg) {
    return "command " + std::string(spec.name) + " missing required key " + std::string(arg.key);
}

std::string bytes_payload_reason(const CommandSpec& spec, const ArgSpec& arg) {
    return "command " + std::string(spec.name) + " expected a value for key " + std::string(arg.key) +
           " but the IPC call used a bytes payload";
}

// Must agree with the switch on empty values in decode_args: an optional type missing here would
// be rejected when absent, and one missing there would be stored as an empty 16-bit optional.
bool is_optional(ArgType type) {
    return type == ArgType::optional_text || type == ArgType::optional_flag || type == ArgType::optional_count ||
           type == ArgType::optional_port;
}

// Turns a decoder result into the argument's value, or leaves the reason.
template <typename T>
Result<ArgValue> as_arg(Result<T> decoded) {
    if (!decoded) return std::move(decoded).take_error();
    return ArgValue(std::move(decoded).value());
}

// Wraps the value in std::optional, the same type that decode_args stores for an absent argument,
// so a body reads one type in both cases.
template <typename T>
Result<ArgValue> as_optional_arg(Result<T> decoded) {
    if (!decoded) return std::move(decoded).take_error();
    return ArgValue(std::optional<T>(std::move(decoded).value()));
}

}  // namespace

struct Dispatcher::State {
    explicit State(const DispatcherOptions& options)
        : bodies(kCommandCount), tasks(options.task_threads), blocking(options.blocking_threads) {}

    // Indexed like command_table().
    std::vector<CommandBody> bodies;
    std::map<std::string, RecordDecoder, std::less<>> record_types;
    boost::asio::thread_pool tasks;
    boost::asio::thread_pool blocking;

    // Works only for a reference into the table itself, such as find_command returns; a copied
    // CommandSpec would give a meaningless index. The second row gives 1.
    std::size_t position(const CommandSpec& spec) const { return &spec - command_table().data(); }

    Status check_record(const ArgSpec& arg, const json& value) const {
        auto found = record_types.find(arg.record_type);
        const RecordDecoder* decoder = found == record_types.end() ? nullptr : &found->second;
        switch (arg.shape) {
        case RecordShape::single:
            if (decoder) return (*decoder)(value);
            if (!value.is_object()) return make_error(decode::invalid_type(value, "struct " + std::string(arg.record_type)));
            return {};
        case RecordShape::map:
            if (!value.is_object()) return make_error(decode::invalid_type(value, decode::kWantMap));
            break;
        case RecordShape::sequence:
            if (!value.is_array()) return make_error(decode::invalid_type(value, decode::kWantSequence));
            break;
        }
        if (decoder) {
            // Iterating a JSON object yields its values, so one loop serves maps and sequences,
            // and the decoder does not see the keys. An empty container passes.
            for (const json& entry : value) {
                if (Status checked = (*decoder)(entry); !checked) return checked;
            }
        }
        return {};
    }

    // One present member into its declared type. The payload belongs to the
    // call, so strings and values are moved out rather than copied.
    Result<ArgValue> decode_member(const ArgSpec& arg, json& member) const {
        switch (arg.type) {
        case ArgType::text:
        case ArgType::optional_text:
            // The type test has to come first, because get_ref throws on a value that is not a
            // string.
            if (!member.is_string()) return make_error(decode::invalid_type(member, decode::kWantString));
            if (arg.type == ArgType::text) return ArgValue(std::move(member.get_ref<std::string&>()));
            return ArgValue(std::optional<std::string>(std::move(member.get_ref<std::string&>())));
        case ArgType::flag: return as_arg(decode::boolean(member));
        case ArgType::optional_flag: return as_optional_arg(decode::boolean(member));
        case ArgType::count: return as_arg(decode::u64(member));
        case ArgType::optional_count: return as_optional_arg(decode::u64(member));
        case ArgType::index: return as_arg(decode::u32(member));
        case ArgType::optional_port: return as_optional_arg(decode::u16(member));
        case ArgType::text_list: return as_arg(decode::text_list(member));
        case ArgType::provider: return as_arg(decode::variant(member, kProviders));
        case ArgType::value_list:
            if (Status ok = decode::sequence(member); !ok) return std::move(ok).take_error();
            return ArgValue(std::move(member));
        case ArgType::value: return ArgValue(std::move(member));
        case ArgType::record:
            if (Status ok = check_record(arg, member); !ok) return std::move(ok).take_error();
            return ArgValue(std::move(member));
        }
        std::abort();
    }

    // Decodes every declared argument in order; the first failure is the
    // argument error of the call.
    Result<CommandArgs> decode_args(const CommandSpec& spec, CommandMessage& message) const {
        CommandArgs args;
        // Null counts as an object without members, so a command without arguments accepts it,
        // while an array is rejected even there. A bytes payload passes this test and fails at the
        // first declared argument, if there is one.
        if (auto* payload = std::get_if<json>(&message.payload); payload && !payload->is_object() && !payload->is_null()) {
            return make_error(decode::arguments_not_an_object(*payload, spec.name));
        }
        for (const ArgSpec& arg : spec.args()) {
            auto* payload = std::get_if<json>(&message.payload);
            if (payload == nullptr) return make_error(args_error(spec, arg, bytes_payload_reason(spec, arg)));
            json* member = nullptr;
            if (payload->is_object()) {
                if (auto it = payload->find(arg.key); it != payload->end()) member = &*it;
            }
            // Null means "not given" only for optional types. A null for a required one goes on to
            // decode_member, where text rejects it and value keeps it. For load_tron_nft_page, a
            // null contract becomes an empty optional, while a missing start rejects the call.
            if (member == nullptr || (member->is_null() && is_optional(arg.type))) {
                if (!is_optional(arg.type)) {
                    return make_error(args_error(spec, arg, missing_key_reason(spec, arg)));
                }
                switch (arg.type) {
                case ArgType::optional_text: args.add(std::string(arg.key), std::optional<std::string>()); break;
                case ArgType::optional_flag: args.add(std::string(arg.key), std::optional<bool>()); break;
                case ArgType::optional_count: args.add(std::string(arg.key), std::optional<std::uint64_t>()); break;
                default: args.add(std::string(arg.key), std::optional<std::uint16_t>()); break;
                }
                continue;
            }
            Result<ArgValue> decoded = decode_member(arg, *member);
            if (!decoded) return make_error(args_error(spec, arg, decoded.error()));
            args.add(std::string(arg.key), std::move(decoded).value());
        }
        return args;
    }

    // Decodes and runs one call on the current thread and replies. Nothing
    // escapes: an exception from a decoder or body becomes the fixed reply.
    void run(const CommandSpec& spec, CommandMessage& message) const {
        try {
            // Decoding comes before the body check, so a malformed call gets its argument error
            // even when its area has registered no body.
            Result<CommandArgs> args = decode_args(spec, message);
            if (!args) return message.reply.reject(std::move(args).take_error().text);
            const CommandBody& body = bodies[position(spec)];
            if (!body) return message.reply.reject(std::string(not_available_text(spec.area)));
            message.reply.reply(body(*args, app_handle(message)));
        } catch (...) {
            message.reply.reject(std::string(kBodyFailedText));
        }
    }

    // The asynchronous path: arguments are decoded on a task thread, the body
    // runs on the blocking pool. Both hops own the message, so a call dropped
    // at shutdown still rejects through its reply channel.
    void start_task(const CommandSpec& spec, CommandMessage message) {
        // The handler does not own this or spec. That works because ~Dispatcher joins the pool
        // before State is destroyed, and spec is a row of the static table.
        boost::asio::post(tasks, [this, &spec, message = std::move(message)]() mutable {
            try {
                Result<CommandArgs> args = decode_args(spec, message);
                if (!args) return message.reply.reject(std::move(args).take_error().text);
                const CommandBody& body = bodies[position(spec)];
                if (!body) return message.reply.reject(std::string(not_available_text(spec.area)));
                // body refers to a slot of a vector that is not resized after construction. args
                // and message move along, since this handler may end before the body has run.
                boost::asio::post(blocking, [&body, args = std::move(args).value(),
                                             message = std::move(message)]() mutable {
                    // Needs its own try: the outer one belongs to a handler on another thread, and
                    // an exception leaving a pool thread would terminate the program.
                    try {
                        message.reply.reply(body(args, app_handle(message)));
                    } catch (...) {
                        message.reply.reject(std::string(kBodyFailedText));
                    }
                });
            } catch (...) {
                message.reply.reject(std::string(kBodyFailedText));
            }
        });
    }

    static const AppHandle& app_handle(const CommandMessage& message) {
        static const AppHandle kNoApp;
        return message.app ? *message.app : kNoApp;
    }
};

Dispatcher::Dispatcher(DispatcherOptions options) : m_state(std::make_unique<State>(options)) {
    // Being synchronous, this command runs at once even when the blocking threads are all busy.
    // m_state must exist first, as add_body writes into it.
    add_body("zantro_inscribe_cancel_wallet", [](const CommandArgs&, const AppHandle&) -> Result<json> {
        raise_inscribe_wallet_cancel();
        return json(nullptr);
    });
}

Dispatcher::~Dispatcher() {
    // Running bodies finish; waiting calls are dropped and reject.
    m_state->tasks.stop();
    // Both pools are stopped before either is joined, so queued calls do not prolong the wait.
    // Once tasks is joined, nothing posts to blocking any more.
    m_state->blocking.stop();
    m_state->tasks.join();
    m_state->blocking.join();
}

void Dispatcher::add_body(std::string_view name, CommandBody body) {
    const CommandSpec* spec = find_command(name);
    if (spec == nullptr) std::abort();
    m_state->bodies[m_state->position(*spec)] = std::move(body);
}

void Dispatcher::add_record_type(std::string_view type, RecordDecoder decoder) {
    // check_record finds the decoder by this text, so it must equal the record_type in the table
    // rows. A later registration replaces the earlier one.
    m_state->record_types.insert_or_assign(std::string(type), std::move(decoder));
}

bool Dispatcher::dispatch_invoke(CommandMessage& message) {
    const CommandSpec* spec = find_command(message.name);
    // Returns before anything is moved, so the caller still holds a complete message.
    if (spec == nullptr) return false;
    if (spec->mode == Mode::synchronous) {
        CommandMessage owned = std::move(message);
        m_state->run(*spec, owned);
    } else {
        m_state->start_task(*spec, std::move(message));
    }
    return true;
}

InvokeHandler Dispatcher::make_handler(std::shared_ptr<Dispatcher> dispatcher) {
    // The captured shared pointer holds back ~Dispatcher until the last copy of the handler is
    // gone. Queued work holds no such pointer and does not keep the dispatcher alive.
    return [dispatcher = std::move(dispatcher)](CommandMessage& message) {
        return dispatcher->dispatch_invoke(message);
    };
}

}  // namespace zantro::app
