/*
 * Sends hand-built command messages through a Dispatcher and checks which reply comes back, how
 * often, and on which thread the command's body ran. A test first registers bodies and record
 * decoders, then dispatches a message whose reply goes to a RecordingSink, and reads the sink once
 * a reply has arrived. The command table decides which arguments are decoded and in what order,
 * and decoding comes before the body, so a rejected call must leave the run counter unchanged.
 * Most tests share a fixture that starts with a fresh dispatcher; the wallet cancel flag lives
 * outside it and carries over between tests.
 */
#include "app/command_table.h"
#include "app/dispatcher.h"
#include "app/wallet_cancel_flag.h"
#include "app/dispatch_fixture.h"
#include "common/json_decode.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <set>
#include <stdexcept>
#include <thread>

using nlohmann::json;
using namespace zantro;
using namespace zantro::app;
using zantro::testing::make_message;
using zantro::testing::RecordingSink;

namespace {

// Answers the decoded arguments as one object, so a test sees what a body
// received (a none optional as null).
json echo(const CommandSpec& spec, const CommandArgs& args) {
    // Starts as an object and not as null, so a command that declares no arguments echoes {}.
    json out = json::object();
    for (const ArgSpec& arg : spec.args()) {
        std::string key(arg.key);
        // Each declared type is read back through its own accessor, so the echo also shows that
        // the decoder stored the argument under the type the table declares. A provider is read as
        // text.
        switch (arg.type) {
        case ArgType::text:
        case ArgType::provider: out[key] = args.text(key); break;
        case ArgType::optional_text:
            // Both branches are wrapped in json so that the conditional has one type; the absent
            // value becomes an explicit null and the key stays visible in the echo.
            out[key] = args.optional_text(key) ? json(*args.optional_text(key)) : json(nullptr);
            break;
        case ArgType::flag: out[key] = args.flag(key); break;
        case ArgType::optional_flag:
            out[key] = args.optional_flag(key) ? json(*args.optional_flag(key)) : json(nullptr);
            break;
        case ArgType::count: out[key] = args.count(key); break;
        case ArgType::optional_count:
            out[key] = args.optional_count(key) ? json(*args.optional_count(key)) : json(nullptr);
            break;
        case ArgType::index: out[key] = args.index(key); break;
        case ArgType::optional_port:
            out[key] = args.optional_port(key) ? json(*args.optional_port(key)) : json(nullptr);
            break;
        case ArgType::text_list: out[key] = args.text_list(key); break;
        case ArgType::value_list:
        case ArgType::value:
        case ArgType::record: out[key] = args.json(key); break;
        }
    }
    return out;
}

// GoogleTest builds a new fixture object for each test, so bodies and decoders registered in one
// test are gone in the next and m_runs starts at zero.
class ZantroDispatcher : public ::testing::Test {
protected:
    // Every command gets the echo body, counting its runs.
    void register_echo_bodies() {
        for (const CommandSpec& spec : command_table()) {
            // The lambda keeps a reference to the table's own entry, not to a copy, so the entries
            // must stay in place for as long as the dispatcher may run the body.
            m_dispatcher.add_body(spec.name, [this, &spec](const CommandArgs& args, const AppHandle&) -> Result<json> {
                // Counted before the answer is returned, so once the sink has a reply the counter
                // already includes this run.
                ++m_runs;
                return echo(spec, args);
            });
        }
    }

    // Dispatches one call and waits for its reply.
    std::shared_ptr<RecordingSink> call(const std::string& name, std::variant<json, BytesPayload> payload) {
        auto sink = std::make_shared<RecordingSink>();
        CommandMessage message = make_message(name, std::move(payload), sink);
        // A plain expectation, so the caller still gets its sink after a failure. If the
        // dispatcher declines the name, no reply is coming and the wait below runs to its limit.
        EXPECT_TRUE(m_dispatcher.dispatch_invoke(message)) << name;
        // Returns at the first reply. Whether a second one follows is for the caller to check
        // through replies().
        EXPECT_TRUE(sink->wait()) << name;
        return sink;
    }

    Dispatcher m_dispatcher;
    // Atomic because asynchronous bodies increment it on other threads while the test thread reads
    // it.
    std::atomic<int> m_runs{0};
};

std::string args_error(std::string_view key, std::string_view command, std::string_view reason) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " +
           std::string(reason);
}

// The reason names command and key again, so both appear twice. For path and zantro_files_box_list
// the result is: invalid args `path` for command `zantro_files_box_list`: command
// zantro_files_box_list missing required key path.
std::string missing(std::string_view key, std::string_view command) {
    return args_error(key, command,
                      "command " + std::string(command) + " missing required key " + std::string(key));
}

}  // namespace

TEST(ZantroCommandTable, HasEveryCommandOnceWithItsMode) {
    auto table = command_table();
    // The system's commands and three of the chain API settings (the page's
    // chain endpoints and the sealed key store).
    ASSERT_EQ(table.size(), 99u);
    std::set<std::string_view> names;
    int sync = 0;
    for (const CommandSpec& spec : table) {
        // insert reports false in its second member when the name is already there, which is how a
        // duplicate is caught.
        EXPECT_TRUE(names.insert(spec.name).second) << spec.name;
        // The address is compared, so the lookup must return this very entry; a second entry under
        // the same name would fail even with equal contents.
        EXPECT_EQ(find_command(spec.name), &spec);
        if (spec.mode == Mode::synchronous) ++sync;
        for (const ArgSpec& arg : spec.args()) {
            // Holds in both directions: a record must name its type, and an argument of another
            // type must leave the name empty.
            EXPECT_EQ(arg.type == ArgType::record, !arg.record_type.empty()) << spec.name << " " << arg.key;
        }
    }
    // The 26 synchronous and 73 asynchronous commands add up to the 99 above, so adding a command
    // or changing its mode means changing these numbers too.
    EXPECT_EQ(sync, 26);
    EXPECT_EQ(static_cast<int>(table.size()) - sync, 73);
}

TEST_F(ZantroDispatcher, AnswersEveryCommandExactlyOnce) {
    // No bodies registered: each call either names its first required key or
    // says that its feature is not available yet.
    for (const CommandSpec& spec : command_table()) {
        // An empty object lacks every argument, so the outcome depends only on what the table
        // declares.
        auto sink = call(std::string(spec.name), json::object());
        std::string expected;
        // Stops at the first required argument in declared order, because the dispatcher reports
        // one missing key and not a list. Optional arguments before it are passed over.
        for (const ArgSpec& arg : spec.args()) {
            bool optional = arg.type == ArgType::optional_text || arg.type == ArgType::optional_flag ||
                            arg.type == ArgType::optional_count || arg.type == ArgType::optional_port;
            if (!optional) {
                expected = missing(arg.key, spec.name);
                break;
            }
        }
        // This command answers by itself although the test registered no body for it.
        if (spec.name == "zantro_inscribe_cancel_wallet") {
            EXPECT_TRUE(sink->resolved());
        } else {
            // Nothing required was found, so decoding succeeds and the missing body is what gets
            // reported. A missing key takes precedence over that text.
            if (expected.empty()) expected = not_available_text(spec.area);
            EXPECT_EQ(sink->error(), expected);
        }
        EXPECT_EQ(sink->replies(), 1) << spec.name;
    }
}

TEST_F(ZantroDispatcher, MatchesNamesByteForByte) {
    register_echo_bodies();
    // Differences of case, surrounding spaces, one character fewer or more, and an empty name. The
    // explicit length of 22 keeps the zero byte after the 21 letters; without it the string would
    // end there and be the real name.
    const std::string near_misses[] = {
        "Zantro_files_box_list", "zantro_files_box_list ", " zantro_files_box_list", "zantro_files_box_lis",
        "zantro_files_box_listx", std::string("zantro_files_box_list\0", 22), "ZANTRO_MCP_SERVERS", "",
    };
    for (const std::string& name : near_misses) {
        // Doesn't go through call(), which expects the name to be accepted and then waits for a
        // reply.
        auto sink = std::make_shared<RecordingSink>();
        CommandMessage message = make_message(name, json::object({{"path", ""}}), sink);
        EXPECT_FALSE(m_dispatcher.dispatch_invoke(message)) << name;
        EXPECT_EQ(message.name, name);  // left to the shell, untouched
        EXPECT_EQ(sink->replies(), 0);
    }
    EXPECT_EQ(m_runs, 0);
}

TEST_F(ZantroDispatcher, DecodesArgumentsOrRejectsBeforeTheBody) {
    register_echo_bodies();
    struct Case {
        const char* command;
        const char* payload;
        // Whether this is a value or an error is not marked; the loop below picks the comparison
        // from what the sink got, and a wrong outcome fails on the text.
        std::string expected;  // the reply: the echoed arguments, or the error text
    };
    // Unknown keys are ignored. Null is a wrong type for a required text, but an accepted value
    // for the untyped request. The limits are tried at their edges: 18446744073709551615 is the
    // largest u64 and passes, while 65536 is one above u16 and 4294967296 one above u32. With both
    // path and offset wrong, path is reported because it is declared first. No record decoder is
    // registered here, so for a record only the outer shape is checked.
    const Case cases[] = {
        {"zantro_files_box_list", R"({})", missing("path", "zantro_files_box_list")},
        {"zantro_files_box_list", R"({"path": null})",
         args_error("path", "zantro_files_box_list", "invalid type: null, expected a string")},
        {"zantro_files_box_list", R"([])",
         "invalid args for command `zantro_files_box_list`: invalid type: sequence, expected a map"},
        {"opensea_key_status", R"(42)", "invalid args for command `opensea_key_status`: invalid type: integer `42`, expected a map"},
        {"zantro_inscribe_wallet", R"("x")",
         "invalid args for command `zantro_inscribe_wallet`: invalid type: string \"x\", expected a map"},
        {"zantro_files_box_list", R"({"path": "a/b", "extra": 1})", R"({"path":"a/b"})"},
        {"zantro_files_box_list", R"({"Path": "a"})", missing("path", "zantro_files_box_list")},
        {"zantro_media_put", R"({"record": {}, "legacy": false})", R"({"batch":null,"legacy":false,"record":{}})"},
        {"zantro_media_put", R"({"record": {}, "batch": null, "legacy": true})",
         R"({"batch":null,"legacy":true,"record":{}})"},
        {"zantro_media_put", R"({"record": {}, "batch": ""})", missing("legacy", "zantro_media_put")},
        {"zantro_media_put", R"({"record": {}, "legacy": "true"})",
         args_error("legacy", "zantro_media_put", "invalid type: string \"true\", expected a boolean")},
        {"zantro_media_put", R"({"record": "x", "legacy": true})",
         args_error("record", "zantro_media_put", "invalid type: string \"x\", expected struct MediaRecord")},
        {"zantro_files_box_read_text", R"({"path": "a", "offset": -1, "limit": 5})",
         args_error("offset", "zantro_files_box_read_text", "invalid value: integer `-1`, expected u64")},
        {"zantro_files_box_read_text", R"({"path": "a", "offset": 1.0, "limit": 5})",
         args_error("offset", "zantro_files_box_read_text", "invalid type: floating point `1.0`, expected u64")},
        {"zantro_files_box_read_text", R"({"path": "a", "offset": 0, "limit": "5"})",
         args_error("limit", "zantro_files_box_read_text", "invalid type: string \"5\", expected u64")},
        {"zantro_files_box_read_text", R"({"path": 1, "offset": "x"})",
         args_error("path", "zantro_files_box_read_text", "invalid type: integer `1`, expected a string")},
        {"zantro_files_box_read_text", R"({"path": "a", "offset": 18446744073709551615, "limit": 0})",
         R"({"limit":0,"offset":18446744073709551615,"path":"a"})"},
        {"zantro_ai_prompt", R"({"provider": "openai ", "model": "m", "prompt": "p"})",
         args_error("provider", "zantro_ai_prompt",
                    "unknown variant `openai `, expected one of `openai`, `claude`, `local`")},
        {"zantro_ai_saved_model", R"({"provider": "local"})", R"({"provider":"local"})"},
        {"zantro_ai_saved_model", R"({"provider": "Local"})",
         args_error("provider", "zantro_ai_saved_model",
                    "unknown variant `Local`, expected one of `openai`, `claude`, `local`")},
        {"zantro_ai_test_connection", R"({"provider": "claude", "model": "m", "localPort": 65536})",
         args_error("localPort", "zantro_ai_test_connection", "invalid value: integer `65536`, expected u16")},
        {"zantro_ai_test_connection", R"({"provider": "claude", "model": "m", "apiKey": null, "localPort": null})",
         R"({"apiKey":null,"localPort":null,"model":"m","provider":"claude"})"},
        {"zantro_ai_tool_step", R"({"provider": "openai", "model": "m", "input": {}, "allowedTools": []})",
         args_error("input", "zantro_ai_tool_step", "invalid type: map, expected a sequence")},
        {"load_tron_nft_page", R"({"owner": "o", "apiKey": "k", "start": 4294967296})",
         args_error("start", "load_tron_nft_page", "invalid value: integer `4294967296`, expected u32")},
        {"zantro_files_box_delete", R"({"paths": ["a", 1]})",
         args_error("paths", "zantro_files_box_delete", "invalid type: integer `1`, expected a string")},
        {"start_metamask_import", R"({"chainId": true})",
         args_error("chainId", "start_metamask_import", "invalid type: boolean `true`, expected u64")},
        {"zantro_inscribe_wallet", R"({"request": null})", R"({"request":null})"},
        {"zantro_inscribe_wallet", R"({})", missing("request", "zantro_inscribe_wallet")},
        {"asset_status_store_open", R"({"legacy": []})",
         args_error("legacy", "asset_status_store_open", "invalid type: sequence, expected a map")},
        {"asset_transaction_store_open", R"({"legacy": {}})",
         args_error("legacy", "asset_transaction_store_open", "invalid type: map, expected a sequence")},
        {"asset_transaction_store_open", R"({"legacy": []})", R"({"legacy":[]})"},
        {"start_phantom_import", R"({"anything": [1, 2]})", R"({})"},
        {"opensea_key_status", R"({"x": null})", R"({})"},
        {"zantro_ai_package_stop", R"(null)", R"({})"},
    };
    for (const Case& c : cases) {
        // The counter runs on through all cases, so each one is measured against its own starting
        // value.
        int runs_before = m_runs;
        // Parsing from text keeps the number kinds apart: 1.0 arrives as floating point and -1 as
        // a negative integer, and their error texts differ.
        auto sink = call(c.command, json::parse(c.payload));
        EXPECT_EQ(sink->replies(), 1);
        if (sink->resolved()) {
            // json sorts its keys, so the expected texts are alphabetical: batch, legacy, record,
            // whatever order the payload had.
            EXPECT_EQ(sink->value().dump(), c.expected) << c.command << " " << c.payload;
            EXPECT_EQ(m_runs, runs_before + 1);
        } else {
            EXPECT_EQ(sink->error(), c.expected) << c.command << " " << c.payload;
            EXPECT_EQ(m_runs, runs_before) << "the body ran for " << c.command << " " << c.payload;
        }
    }
}

TEST_F(ZantroDispatcher, BytesPayloadNamesTheFirstDeclaredKey) {
    register_echo_bodies();
    // Bytes have no keys to look up, so the call is rejected at the first declared argument,
    // before any type is considered.
    auto listed = call("zantro_files_box_list", BytesPayload{{1, 2, 3}});
    EXPECT_EQ(listed->error(),
              args_error("path", "zantro_files_box_list",
                         "command zantro_files_box_list expected a value for key path but the IPC call used a bytes "
                         "payload"));
    // This command declares no arguments, so there is nothing to look for in the bytes and the
    // body runs.
    auto phantom = call("start_phantom_import", BytesPayload{{1}});
    EXPECT_TRUE(phantom->resolved());
    // Only the second call counts; the first was rejected before its body.
    EXPECT_EQ(m_runs, 1);
}

TEST_F(ZantroDispatcher, RecordsGoThroughTheRegisteredDecoder) {
    register_echo_bodies();
    // A decoder returns a status and no value: it only decides whether the record is acceptable.
    // The reader is asked for the members one after the other and gives its verdict at the end.
    auto category_edit = [](const json& value) -> Status {
        decode::ObjectReader r(value, "struct CategoryEdit");
        r.variant("type", {"create", "assign"});
        r.text("name");
        return r.status();
    };
    // The name must be the one the command table gives as the argument's record type, without the
    // "struct" that the reader's label carries.
    m_dispatcher.add_record_type("CategoryEdit", category_edit);
    m_dispatcher.add_record_type("AssetStatusRecord", [](const json& value) -> Status {
        decode::ObjectReader r(value, "struct AssetStatusRecord");
        r.optional_boolean("reviewed");
        return r.status();
    });

    // The decoder says only what is wrong inside the record; the dispatcher puts the argument and
    // command names in front.
    EXPECT_EQ(call("asset_category_store_edit", json::parse(R"({"edit": {"type": "create"}})"))->error(),
              args_error("edit", "asset_category_store_edit", "missing field `name`"));
    // With two choices the text joins them with "or"; the provider errors, with three, use
    // "expected one of".
    EXPECT_EQ(call("asset_category_store_edit", json::parse(R"({"edit": {"type": "drop", "name": "x"}})"))->error(),
              args_error("edit", "asset_category_store_edit",
                         "unknown variant `drop`, expected `create` or `assign`"));
    EXPECT_TRUE(call("asset_category_store_edit", json::parse(R"({"edit": {"type": "create", "name": "Art"}})"))
                    ->resolved());
    // A map of records: each entry goes through the record's decoder.
    EXPECT_EQ(call("asset_status_store_open", json::parse(R"({"legacy": {"a": {}, "b": {"reviewed": 1}}})"))->error(),
              args_error("legacy", "asset_status_store_open", "invalid type: integer `1`, expected a boolean"));
    // An explicit null counts as absent for an optional member.
    EXPECT_TRUE(call("asset_status_store_open", json::parse(R"({"legacy": {"a": {"reviewed": null}}})"))->resolved());
    // Two of the five calls were accepted; the three rejected ones must not have reached a body.
    EXPECT_EQ(m_runs, 2);
}

TEST_F(ZantroDispatcher, CommandsWithoutABodyAreNotAvailable) {
    // The path is empty but present, so decoding succeeds and the missing body is the only thing
    // left to report.
    auto sink = call("zantro_files_box_list", json::object({{"path", ""}}));
    EXPECT_EQ(sink->error(), "File Box is not available yet.");
    auto sync = call("opensea_key_status", json::object());
    EXPECT_EQ(sync->error(), "Market data is not available yet.");
}

TEST_F(ZantroDispatcher, SynchronousBodiesRunOnTheCallingThreadInOrder) {
    std::vector<int> order;
    std::set<std::thread::id> threads;
    // Writes to the local vector and set without a lock, which is correct only while synchronous
    // bodies run on the thread that dispatches them.
    m_dispatcher.add_body("zantro_mcp_delete_server", [&](const CommandArgs& args, const AppHandle&) -> Result<json> {
        order.push_back(std::stoi(args.text("id")));
        threads.insert(std::this_thread::get_id());
        return json(nullptr);
    });
    for (int i = 0; i < 200; ++i) {
        // Built by hand because call() waits, which would hide a reply that came late; here it
        // must be present as soon as dispatch_invoke returns.
        auto sink = std::make_shared<RecordingSink>();
        CommandMessage message = make_message("zantro_mcp_delete_server", json{{"id", std::to_string(i)}}, sink);
        ASSERT_TRUE(m_dispatcher.dispatch_invoke(message));
        ASSERT_EQ(sink->replies(), 1) << "a synchronous command replies before the dispatcher returns";
    }
    // Stops the test on a wrong count, so the loop below can't index past the end.
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
    // Equality with a set of one shows that no run took place on another thread.
    EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
}

TEST_F(ZantroDispatcher, ThousandConcurrentCallsGetOneReplyEach) {
    std::set<std::thread::id> body_threads;
    std::mutex guard;
    m_dispatcher.add_body("zantro_media_get", [&](const CommandArgs& args, const AppHandle&) -> Result<json> {
        {
            // Several bodies may run at once on pool threads, so the shared set needs the lock. It
            // is released before the answer is made, which leaves the rest of the body free to
            // overlap.
            std::lock_guard lock(guard);
            body_threads.insert(std::this_thread::get_id());
        }
        const std::string& key = args.text("key");
        // Multiples of three fail, so of the keys 0 to 999 there are 334 rejections and 666
        // values, and both kinds of reply are mixed under load.
        if (std::stoi(key) % 3 == 0) return make_error("failed " + key);
        return json(key);
    });
    constexpr int kCalls = 1000;
    std::vector<std::shared_ptr<RecordingSink>> sinks(kCalls);
    // All sinks exist before the first sender starts, so the senders only read the vector and need
    // no lock for it.
    for (auto& sink : sinks) sink = std::make_shared<RecordingSink>();
    // Four delivering threads at once, to press on the pools from several sides.
    std::vector<std::thread> senders;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it while the threads start. Each sender
        // takes every fourth index from its own t, 250 calls each, so no call is sent twice.
        senders.emplace_back([&, t] {
            for (int i = t; i < kCalls; i += 4) {
                CommandMessage message = make_message("zantro_media_get", json{{"key", std::to_string(i)}}, sinks[i]);
                EXPECT_TRUE(m_dispatcher.dispatch_invoke(message));
            }
        });
    }
    for (auto& sender : senders) sender.join();
    for (int i = 0; i < kCalls; ++i) {
        ASSERT_TRUE(sinks[i]->wait()) << i;
        if (i % 3 == 0) EXPECT_EQ(sinks[i]->error(), "failed " + std::to_string(i));
        else EXPECT_EQ(sinks[i]->value(), json(std::to_string(i)));
    }
    // A second pass, made after every sink has its first reply, so that a duplicate has had more
    // time to arrive and be counted.
    for (int i = 0; i < kCalls; ++i) EXPECT_EQ(sinks[i]->replies(), 1) << i;
    // Asynchronous bodies must not run on the test's own thread.
    EXPECT_EQ(body_threads.count(std::this_thread::get_id()), 0u);
}

TEST_F(ZantroDispatcher, ThrowingBodiesReplyOnce) {
    m_dispatcher.add_body("opensea_delete_key", [](const CommandArgs&, const AppHandle&) -> Result<json> {
        throw std::runtime_error("boom");
    });
    // An int is not a std::exception, so a handler for that type alone would let this one through.
    m_dispatcher.add_body("zantro_metamask_status", [](const CommandArgs&, const AppHandle&) -> Result<json> {
        throw 42;
    });
    m_dispatcher.add_record_type("CategoryEdit", [](const json& value) -> Status {
        // The key is absent from the empty record, so at() throws and make_error is never reached.
        return make_error(value.at("missing").get<std::string>());  // throws out of the decoder
    });
    for (const char* name : {"opensea_delete_key", "zantro_metamask_status"}) {
        auto sink = call(name, json::object());
        EXPECT_EQ(sink->error(), kBodyFailedText) << name;
        EXPECT_EQ(sink->replies(), 1) << name;
    }
    auto decoded = call("asset_category_store_edit", json{{"edit", json::object()}});
    // The same text as for a throwing body, without the argument prefix of an ordinary decode
    // error. No body is registered for this command, so the failure must have come from the
    // decoding step.
    EXPECT_EQ(decoded->error(), kBodyFailedText);
}

TEST_F(ZantroDispatcher, RepliesKeepTheMemberOrderTheirBodyBuilt) {
    // A record built in its written order goes out in that order, on both
    // paths (synchronous and asynchronous); a free value keeps sorted keys.
    const auto ordered = [](const CommandArgs&, const AppHandle&) -> Result<ReplyValue> {
        return ReplyValue{{"path", "a"}, {"folder", "b"}, {"nested", {{"z", 1}, {"a", 2}}}};
    };
    m_dispatcher.add_body("zantro_plugin_save_file", ordered);  // synchronous
    m_dispatcher.add_body("zantro_media_keys", ordered);        // asynchronous
    m_dispatcher.add_body("zantro_mcp_servers", [](const CommandArgs&, const AppHandle&) -> Result<json> {
        return json{{"path", "a"}, {"folder", "b"}};
    });
    // All three are supplied so that the call gets through decoding and reaches the body.
    const json save_args{{"kind", "built"}, {"id", "x"}, {"content", ""}};
    for (const auto& [name, args] : {std::pair{"zantro_plugin_save_file", save_args},
                                     std::pair{"zantro_media_keys", json::object()}}) {
        auto sink = call(name, args);
        // Compares text() and not value(), because turning the reply into a plain json sorts the
        // keys and the order would be lost.
        EXPECT_EQ(sink->text(), R"({"path":"a","folder":"b","nested":{"z":1,"a":2}})") << name << sink->error();
    }
    // The body built path first, but json had already sorted the keys before the reply was made.
    EXPECT_EQ(call("zantro_mcp_servers", json::object())->text(), R"({"folder":"b","path":"a"})");
}

TEST(ZantroDispatcherLifetime, CallsWaitingAtShutdownStillReply) {
    // One latch reports that the first body is running, the other holds it there until shutdown
    // has begun.
    std::latch started(1);
    std::latch release(1);
    std::vector<std::shared_ptr<RecordingSink>> sinks;
    {
        // With one thread of each kind, the first call blocks the only worker and the other nine
        // have to queue.
        auto dispatcher = std::make_unique<Dispatcher>(DispatcherOptions{.task_threads = 1, .blocking_threads = 1});
        dispatcher->add_body("zantro_media_keys", [&](const CommandArgs&, const AppHandle&) -> Result<json> {
            // The latch starts at one and must not be counted below zero, so this body may run
            // only once; the queued calls have to be dropped, not started.
            started.count_down();
            release.wait();
            return json::array();
        });
        for (int i = 0; i < 10; ++i) {
            sinks.push_back(std::make_shared<RecordingSink>());
            CommandMessage message = make_message("zantro_media_keys", json::object(), sinks.back());
            ASSERT_TRUE(dispatcher->dispatch_invoke(message));
        }
        // Makes sure the first call is inside its body before shutdown starts; otherwise it could
        // be dropped with the rest and would not resolve.
        started.wait();
        // Destroyed on a second thread, because the destructor may wait for the running body, and
        // that body waits for this thread to release it.
        std::thread closer([&] { dispatcher.reset(); });
        // Gives the destructor time to begin before the body is released. If the release came
        // first, the worker could take up the next queued call.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        release.count_down();
        // After the join the dispatcher is gone, so no further reply can arrive and the counts
        // below are final.
        closer.join();
    }
    EXPECT_TRUE(sinks[0]->resolved());
    for (auto& sink : sinks) EXPECT_EQ(sink->replies(), 1);
    // The last call in the queue never ran its body; its reply is the error sent on its behalf.
    EXPECT_EQ(sinks[9]->error(), "Command zantro_media_keys ended without a reply.");
}

TEST_F(ZantroDispatcher, InscribeCancelRaisesTheFlag) {
    // The flag is not part of the fixture and an earlier test may have left it raised, so it is
    // lowered first.
    lower_inscribe_wallet_cancel();
    // The second round finds the flag already up; raising it again must still succeed and answer
    // null.
    for (int i = 0; i < 2; ++i) {
        auto sink = call("zantro_inscribe_cancel_wallet", json{{"extra", 1}});
        EXPECT_TRUE(sink->resolved());
        EXPECT_TRUE(sink->value().is_null());
        EXPECT_TRUE(inscribe_wallet_cancel_raised());
    }
    lower_inscribe_wallet_cancel();
    EXPECT_FALSE(inscribe_wallet_cancel_raised());
    // Without declared arguments even an empty bytes payload is accepted.
    EXPECT_TRUE(call("zantro_inscribe_cancel_wallet", BytesPayload{})->resolved());
    EXPECT_TRUE(inscribe_wallet_cancel_raised());
}

TEST(ZantroInvokeHandler, ForwardsToTheDispatcher) {
    // The test keeps no pointer of its own, so the handler has to keep the dispatcher alive.
    InvokeHandler handler = Dispatcher::make_handler(std::make_shared<Dispatcher>());
    auto sink = std::make_shared<RecordingSink>();
    CommandMessage known = make_message("zantro_inscribe_cancel_wallet", json::object(), sink);
    EXPECT_TRUE(handler(known));
    // Read without waiting: the cancel command has already replied when the handler returns.
    EXPECT_TRUE(sink->resolved());
    CommandMessage unknown = make_message("nope", json::object(), sink);
    // False tells the caller that the name is not the dispatcher's, as in the near-miss test
    // above.
    EXPECT_FALSE(handler(unknown));
}
