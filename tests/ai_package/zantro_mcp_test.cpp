// The MCP server store through the real dispatcher: a temporary data home and
// secret-key folder, real sealed files in McpServers.
#include "ai_package/zantro_mcp.h"

#include "app/dispatcher.h"
#include "app/protect_secret.h"
#include "common/command_message.h"
#include "platform/data_folders.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>

namespace zantro::ai_package {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Sends store commands through a dispatcher and checks both the replies and the sealed files they
// leave on disk. The sink turns a reply into a future, so the fixture's invoke can wait for it and
// hand back a plain result. SetUp must point the data and config variables at a fresh temporary
// folder before a command runs, because the handler looks the folder up through them. The tests
// share no files, but those variables belong to the whole process. Helpers that write or unseal
// files directly let a test create states that the save command would refuse, or see what it
// really stored.
class PromiseSink : public ReplySink {
public:
    // A promise takes one value only: a second resolve or reject would throw std::future_error, so
    // a command that answers twice does not go unnoticed.
    void resolve(ReplyValue value) override { m_reply.set_value(Result<Json>(Json(value))); }
    void reject(std::string error) override { m_reply.set_value(Result<Json>(make_error(std::move(error)))); }
    // May be called once for each sink, as get_future throws the second time.
    std::future<Result<Json>> future() { return m_reply.get_future(); }

private:
    std::promise<Result<Json>> m_reply;
};

// A complete record that passes the checks, so a test that edits one member knows which rule
// answered. Null for token and env means "keep what is saved", which for a new id is nothing.
Json http_server(std::string id) {
    return Json{{"id", std::move(id)}, {"name", "Docs"},       {"enabled", true}, {"transport", "http"},
                {"url", "https://mcp.example.com/mcp"},       {"command", ""},   {"args", Json::array()},
                {"allowedTools", Json::array({"search"})}, {"token", nullptr}, {"env", nullptr}};
}

Json stdio_server(std::string id) {
    Json server = http_server(std::move(id));
    server["transport"] = "stdio";
    server["url"] = "";
    server["command"] = "/usr/bin/mcp-files";
    return server;
}

class McpStoreTest : public ::testing::Test {
protected:
    // The McpServers folder itself is not made here: several tests depend on its absence, and the
    // first save creates it.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "zantro-mcp-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so pattern holds the real folder name only
        // after this call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        temp = pattern;
        fs::create_directories(temp / "data");
        fs::create_directories(temp / "config");
        ::setenv("XDG_DATA_HOME", (temp / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (temp / "config").c_str(), 1);
        app.app_data_folder = [] { return platform::app_data_folder(); };
        folder = temp / "data" / "com.vorlix.zantro" / "McpServers";
        register_mcp_commands(dispatcher);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(temp, ec);
    }

    // The future is taken before the sink is shared, and get() then waits for the reply, so every
    // command invoked here has to answer. The handle is copied for each call.
    Result<Json> invoke(const std::string& name, Json payload = Json::object()) {
        auto sink = std::make_shared<PromiseSink>();
        auto reply = sink->future();
        CommandMessage message{name, std::move(payload), ReplyChannel(name, sink),
                               std::make_shared<const AppHandle>(app)};
        EXPECT_TRUE(dispatcher.dispatch_invoke(message));
        return reply.get();
    }
    // A success comes back as marked text instead of an empty string. A comparison with an
    // expected error then fails with the reply in view, and the rule table can recognise success
    // by the "<succeeded" prefix.
    std::string error_of(const std::string& name, Json payload = Json::object()) {
        auto result = invoke(name, std::move(payload));
        return result ? "<succeeded: " + result->dump() + ">" : result.error();
    }
    Result<Json> save(Json server) { return invoke("zantro_mcp_save_server", Json{{"server", std::move(server)}}); }
    std::string save_error(Json server) { return error_of("zantro_mcp_save_server", Json{{"server", std::move(server)}}); }

    // A missing folder gives an empty list, because the error code overload does not throw.
    // Directory order is unspecified, hence the sort.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(folder, ec)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Returns the bytes as stored, still sealed. A file that cannot be opened gives an empty
    // string.
    std::string raw_file(const std::string& name) const {
        std::ifstream in(folder / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // The plain record text of a server file.
    std::string unsealed(const std::string& id) const {
        const std::string sealed = raw_file(id + ".bin");
        auto plain = app::protect_secret({reinterpret_cast<const std::uint8_t*>(sealed.data()), sealed.size()},
                                         app::SecretDirection::unprotect);
        EXPECT_TRUE(plain.ok());
        return plain ? std::string(plain->begin(), plain->end()) : std::string();
    }
    // Bypasses the command and its checks: the text may be no valid record, and the file name need
    // not match the id inside. The temporary stream closes at the end of its statement, so the
    // next command sees the whole file.
    void write_sealed(const std::string& name, const std::string& text) {
        fs::create_directories(folder);
        auto sealed = app::protect_secret({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()},
                                          app::SecretDirection::protect);
        ASSERT_TRUE(sealed.ok());
        std::ofstream(folder / name, std::ios::binary).write(reinterpret_cast<const char*>(sealed->data()),
                                                             static_cast<std::streamsize>(sealed->size()));
    }

    fs::path temp;
    fs::path folder;
    AppHandle app;
    app::Dispatcher dispatcher;
};

TEST_F(McpStoreTest, SaveChecksEachRuleInOrder) {
    const std::string k64(64, 'a');
    // The limit counts bytes, not characters: this name has 99 characters, and adding "x" makes
    // 100 characters but 101 bytes, which is refused.
    const std::string name100 = std::string(98, 'n') + "é";  // 98 + 2 bytes
    struct Case {
        const char* what;
        std::function<void(Json&)> edit;
        std::string error;  // empty: the save succeeds
    };
    const std::vector<Case> cases = {
        {"id of 64 bytes", [&](Json& s) { s["id"] = k64; }, ""},
        {"id of 65 bytes", [&](Json& s) { s["id"] = k64 + "a"; }, std::string(kInvalidConfiguration)},
        {"upper-case id", [](Json& s) { s["id"] = "Docs"; }, std::string(kInvalidConfiguration)},
        {"id with _", [](Json& s) { s["id"] = "my_docs"; }, std::string(kInvalidConfiguration)},
        {"name of 100 bytes", [&](Json& s) { s["name"] = name100; }, ""},
        {"name of 101 bytes", [&](Json& s) { s["name"] = name100 + "x"; }, std::string(kInvalidConfiguration)},
        {"name of spaces", [](Json& s) { s["name"] = " \t\u3000"; }, std::string(kInvalidConfiguration)},
        {"transport in capitals", [](Json& s) { s["transport"] = "HTTP"; }, std::string(kInvalidConfiguration)},
        {"33 arguments", [](Json& s) { s["args"] = Json(std::vector<std::string>(33, "x")); },
         std::string(kInvalidConfiguration)},
        {"argument of 1025 bytes", [](Json& s) { s["args"] = Json::array({std::string(1025, 'x')}); },
         std::string(kInvalidConfiguration)},
        {"32 arguments of 1024 bytes exceed the record",
         [](Json& s) { s["args"] = Json(std::vector<std::string>(32, std::string(1024, 'x'))); },
         std::string(kStorageLimit)},
        {"100 allowed tools", [](Json& s) { s["allowedTools"] = Json(std::vector<std::string>(100, "t")); }, ""},
        {"empty tool name", [](Json& s) { s["allowedTools"] = Json::array({""}); }, std::string(kInvalidConfiguration)},
        {"tool name of 129 bytes", [](Json& s) { s["allowedTools"] = Json::array({std::string(129, 't')}); },
         std::string(kInvalidConfiguration)},
        {"http URL with port and path", [](Json& s) { s["url"] = "http://10.0.0.5:8080/mcp"; }, ""},
        {"URL with spaces around", [](Json& s) { s["url"] = "  https://mcp.example.com/x  "; }, ""},
        {"user name", [](Json& s) { s["url"] = "https://me@mcp.example.com/"; }, std::string(kPlainUrlOnly)},
        {"password", [](Json& s) { s["url"] = "https://:pw@mcp.example.com/"; }, std::string(kPlainUrlOnly)},
        {"bare query", [](Json& s) { s["url"] = "https://mcp.example.com/mcp?"; }, std::string(kPlainUrlOnly)},
        {"bare fragment", [](Json& s) { s["url"] = "https://mcp.example.com/mcp#"; }, std::string(kPlainUrlOnly)},
        {"file URL", [](Json& s) { s["url"] = "file:///tmp/x"; }, std::string(kPlainUrlOnly)},
        {"ftp URL", [](Json& s) { s["url"] = "ftp://mcp.example.com/"; }, std::string(kPlainUrlOnly)},
        {"host and port without scheme", [](Json& s) { s["url"] = "host:8080"; }, std::string(kPlainUrlOnly)},
        {"IPv4 and port without scheme", [](Json& s) { s["url"] = "1.2.3.4:80"; }, std::string(kEnterUrl)},
        {"no URL at all", [](Json& s) { s["url"] = "not a url"; }, std::string(kEnterUrl)},
        {"http server with empty command", [](Json& s) { s["command"] = ""; }, ""},
        {"token with a line feed", [](Json& s) { s["token"] = "a\nb"; }, std::string(kInvalidToken)},
        {"token over plain http to another host",
         [](Json& s) {
             s["url"] = "http://mcp.example.com/mcp";
             s["token"] = "t0k";
         },
         std::string(kTokenNeedsHttps)},
        {"token over plain http to 127.8.0.1",
         [](Json& s) {
             s["url"] = "http://127.8.0.1:9000/mcp";
             s["token"] = "t0k";
         },
         ""},
        {"token over plain http to [::1]",
         [](Json& s) {
             s["url"] = "http://[::1]:9000/mcp";
             s["token"] = "t0k";
         },
         ""},
        {"empty token over plain http",
         [](Json& s) {
             // An empty token clears the saved one, so nothing secret would travel and https is
             // not demanded.
             s["url"] = "http://mcp.example.com/mcp";
             s["token"] = "";
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Json server = http_server("case");
        c.edit(server);
        const std::string got = save_error(server);
        if (c.error.empty()) {
            EXPECT_EQ(got.rfind("<succeeded", 0), 0u) << got;
            // Removes the record so that the next case starts from nothing. Otherwise its null
            // token would keep the one saved here and could change which rule answers. The id is
            // read from the record because the edit may have changed it.
            error_of("zantro_mcp_delete_server", Json{{"id", server["id"]}});
        } else {
            EXPECT_EQ(got, c.error);
        }
        // Holds for both branches: the delete worked, or the refused save left nothing behind, not
        // even a temporary file.
        EXPECT_TRUE(entries().empty());
    }

    // For stdio the command is what counts: a malformed URL is let through, while a command that
    // is blank, too long or holds a line break is refused.
    const std::vector<Case> stdio_cases = {
        {"stdio with a URL that is no URL", [](Json& s) { s["url"] = "::"; }, ""},
        {"blank command", [](Json& s) { s["command"] = "  "; }, std::string(kEnterExecutable)},
        {"command of 2049 bytes", [](Json& s) { s["command"] = std::string(2049, 'c'); }, std::string(kEnterExecutable)},
        {"command with a line break", [](Json& s) { s["command"] = "mcp\r"; }, std::string(kEnterExecutable)},
    };
    for (const Case& c : stdio_cases) {
        SCOPED_TRACE(c.what);
        Json server = stdio_server("case");
        c.edit(server);
        const std::string got = save_error(server);
        if (c.error.empty()) EXPECT_EQ(got.rfind("<succeeded", 0), 0u) << got;
        else EXPECT_EQ(got, c.error);
    }
}

TEST_F(McpStoreTest, RecordsOfTheWrongShapeAreRefusedBeforeTheBody) {
    Json with_flag = http_server("docs");
    // tokenSaved belongs to the views the store returns. Sent back as input it is an extra member,
    // and the record is refused for it.
    with_flag["tokenSaved"] = false;
    Json wrong_type = http_server("docs");
    wrong_type["enabled"] = "yes";
    Json missing = http_server("docs");
    missing.erase("allowedTools");
    Json env_number = http_server("docs");
    env_number["env"] = Json{{"A", 1}};
    for (const Json& server : {with_flag, wrong_type, missing, env_number}) {
        // Only the prefix is compared, since the detail after the colon differs with the kind of
        // mismatch.
        const std::string error = save_error(server);
        EXPECT_EQ(error.rfind("invalid args `server` for command `zantro_mcp_save_server`: ", 0), 0u) << error;
    }
    // No body ran, so not even the folder was made.
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(McpStoreTest, TokenAndEnvironmentAreKeptByNullAndClearedByEmpty) {
    Json server = stdio_server("files");
    server["token"] = "secret-token-1";
    // Json sorts its keys, so the order id, name, enabled in the text expected below can come only
    // from the store's own writer.
    server["env"] = Json{{"B", "2"}, {"A", "1"}};
    auto first = save(server);
    ASSERT_TRUE(first.ok()) << first.error();
    EXPECT_EQ((*first)["tokenSaved"], true);
    EXPECT_EQ((*first)["environmentSaved"], true);
    // The reply tells whether a token is saved, never the token itself.
    EXPECT_FALSE(first->contains("token"));
    // env is written sorted, compact, with the members in their fixed order.
    EXPECT_EQ(unsealed("files"),
              R"({"id":"files","name":"Docs","enabled":true,"transport":"stdio","url":"","command":"/usr/bin/mcp-files",)"
              R"("args":[],"allowedTools":["search"],"token":"secret-token-1","env":{"A":"1","B":"2"}})");

    server["token"] = nullptr;
    server["env"] = nullptr;
    server["name"] = "Renamed";
    auto kept = save(server);
    ASSERT_TRUE(kept.ok());
    EXPECT_EQ((*kept)["tokenSaved"], true);
    EXPECT_EQ((*kept)["environmentSaved"], true);
    EXPECT_NE(unsealed("files").find(R"("token":"secret-token-1","env":{"A":"1","B":"2"})"), std::string::npos);

    // A kept token counts when the server moves to a plain remote address.
    Json moved = server;
    // The request itself carries a null token, so the refusal shows that the check runs on the
    // record after the saved token has been merged in. The edit is made on a copy, as the steps
    // below go on with the stdio server.
    moved["transport"] = "http";
    moved["url"] = "http://mcp.example.com/mcp";
    EXPECT_EQ(save_error(moved), kTokenNeedsHttps);

    // Each secret is cleared on its own: the empty token leaves the environment in place, and the
    // empty object then clears that too.
    server["token"] = "";
    auto no_token = save(server);
    ASSERT_TRUE(no_token.ok());
    EXPECT_EQ((*no_token)["tokenSaved"], false);
    EXPECT_EQ((*no_token)["environmentSaved"], true);
    server["token"] = nullptr;
    server["env"] = Json::object();
    auto no_env = save(server);
    ASSERT_TRUE(no_env.ok());
    EXPECT_EQ((*no_env)["environmentSaved"], false);
    EXPECT_EQ(unsealed("files").find("secret-token-1"), std::string::npos);

    // A changed id is a new server without the first one's secrets.
    server["id"] = "files-2";
    auto copy = save(server);
    ASSERT_TRUE(copy.ok());
    EXPECT_EQ((*copy)["tokenSaved"], false);
    // Both files are there: saving under another id adds a record and does not rename the old one.
    EXPECT_EQ(entries(), (std::vector<std::string>{"files-2.bin", "files.bin"}));
}

TEST_F(McpStoreTest, SecretsNeverReachViewsOrFilesInTheClear) {
    Json server = http_server("docs");
    // A loopback address, because a token over plain http to another host would be refused before
    // anything was stored.
    server["url"] = "http://127.0.0.1:7000/mcp";
    server["token"] = "tok-SENSITIVE-4711";
    server["env"] = Json{{"API_KEY", "env-SENSITIVE-0815"}};
    ASSERT_TRUE(save(server).ok());
    auto listed = invoke("zantro_mcp_servers");
    ASSERT_TRUE(listed.ok());
    // Joins the view and the sealed bytes, so one search covers both places. The variable name
    // API_KEY must stay hidden as well as its value.
    const std::string everything = listed->dump() + raw_file("docs.bin");
    EXPECT_EQ(everything.find("SENSITIVE"), std::string::npos);
    EXPECT_EQ(everything.find("API_KEY"), std::string::npos);
    EXPECT_EQ((*listed)["servers"][0]["environmentSaved"], true);

    // Only the worker gets them, with every member and disabled servers too.
    Json off = stdio_server("off");
    off["enabled"] = false;
    ASSERT_TRUE(save(off).ok());
    auto config = mcp_worker_config(app);
    ASSERT_TRUE(config.ok()) << config.error();
    ASSERT_EQ((*config)["servers"].size(), 2u);
    EXPECT_EQ((*config)["servers"][0]["token"], "tok-SENSITIVE-4711");
    EXPECT_EQ((*config)["servers"][0]["env"], (Json{{"API_KEY", "env-SENSITIVE-0815"}}));
    EXPECT_EQ((*config)["servers"][1]["id"], "off");
    EXPECT_EQ((*config)["servers"][1]["enabled"], false);
    EXPECT_TRUE((*config)["servers"][1]["token"].is_null());
    // The same ten members that a save takes, with token and env present even when null.
    EXPECT_EQ((*config)["servers"][1].size(), 10u);
}

TEST_F(McpStoreTest, SixteenServersAtMost) {
    for (int i = 0; i < 16; ++i) ASSERT_TRUE(save(stdio_server("s" + std::to_string(i))).ok());
    // With all sixteen places taken, an existing id can still be saved again, since that replaces
    // a file and adds none.
    EXPECT_TRUE(save(stdio_server("s3")).ok());
    EXPECT_EQ(save_error(stdio_server("s16")), kAtMostServers);
    EXPECT_EQ(entries().size(), 16u);
    auto listed = invoke("zantro_mcp_servers");
    ASSERT_TRUE(listed.ok());
    EXPECT_EQ((*listed)["servers"].size(), 16u);
    EXPECT_EQ((*listed)["servers"][0]["id"], "s0");
    EXPECT_EQ((*listed)["servers"][1]["id"], "s1");
    // Servers come in text order of their ids, not numeric order, so "s10" stands before "s2".
    EXPECT_EQ((*listed)["servers"][2]["id"], "s10");
}

TEST_F(McpStoreTest, RecordTextOf3800BytesIsTheLimit) {
    // Arguments of at most 1024 bytes each, the last one filling up to the limit.
    Json server = stdio_server("big");
    // Three arguments of 1000 bytes leave less than 800 of the 3800 for the last, which therefore
    // stays below its own limit of 1024. Its empty quotes are already counted in base, so each
    // letter added makes the text exactly one byte longer.
    server["args"] = Json::array({std::string(1000, 'a'), std::string(1000, 'a'), std::string(1000, 'a'), ""});
    const std::size_t base = server_json(*decode_server(server)).dump().size();
    server["args"][3] = std::string(kMaxRecordBytes - base, 'a');
    EXPECT_TRUE(save(server).ok());
    EXPECT_EQ(unsealed("big").size(), kMaxRecordBytes);
    server["id"] = "bigger";
    // "bigger" is 3 bytes longer than "big", so the filler gives back 3 and adds 1. The total is
    // base + 3 + (limit - base + 1 - 3), one byte over the limit.
    server["args"][3] = std::string(kMaxRecordBytes - base + 1 - 3, 'a');  // the id grew by 3 bytes
    EXPECT_EQ(save_error(server), kStorageLimit);
    EXPECT_EQ(entries(), std::vector<std::string>{"big.bin"});
}

TEST_F(McpStoreTest, ListingReadsOnlyServerFiles) {
    auto empty = invoke("zantro_mcp_servers");
    ASSERT_TRUE(empty.ok());
    // No folder exists yet, and that counts as no servers rather than an error.
    EXPECT_EQ(*empty, (Json{{"servers", Json::array()}}));

    ASSERT_TRUE(save(stdio_server("alpha")).ok());
    fs::create_directory(folder / "alpha");                                        // same stem, a folder
    std::ofstream(folder / "0b5f2a34-2c4e-4d7e-9a51-3f1e6c2b7a90.tmp") << "left";  // a crashed save
    std::ofstream(folder / "notes.txt") << "x";
    write_sealed("named-a.bin", stdio_server("b").dump());  // the id inside wins
    auto listed = invoke("zantro_mcp_servers");
    ASSERT_TRUE(listed.ok()) << listed.error();
    ASSERT_EQ((*listed)["servers"].size(), 2u);
    EXPECT_EQ((*listed)["servers"][0]["id"], "alpha");
    EXPECT_EQ((*listed)["servers"][1]["id"], "b");

    // The .bin ending marks an entry as a server file, so a folder with that name fails the whole
    // listing, whereas the folder "alpha" above was passed over.
    fs::create_directory(folder / "gamma.bin");
    EXPECT_EQ(error_of("zantro_mcp_servers"), kCannotRead);
    fs::remove(folder / "gamma.bin");

    // Fifteen more files join alpha.bin and named-a.bin, which makes 17, one over the limit. They
    // all carry the id "x", so files are counted and not distinct ids.
    for (int i = 0; i < 15; ++i) write_sealed("x" + std::to_string(i) + ".bin", stdio_server("x").dump());
    EXPECT_EQ(error_of("zantro_mcp_servers"), kTooManyConfigured);
}

TEST_F(McpStoreTest, UndecodableFileBlocksItsIdUntilDeleted) {
    // Sealed properly, so it opens, but the text repeats a member and lacks the others. The
    // failure comes from decoding the record, not from unsealing it.
    write_sealed("broken.bin", R"({"id":"broken","id":"broken"})");
    // A save first reads the record it replaces, as null may mean keeping its secrets. If that
    // record cannot be decoded, the save stops instead of losing them.
    EXPECT_EQ(save_error(stdio_server("broken")), kCannotDecode);
    EXPECT_EQ(error_of("zantro_mcp_servers"), kCannotDecode);
    // Deleting must work without decoding the record, or a broken file could not be removed
    // through the commands.
    EXPECT_TRUE(invoke("zantro_mcp_delete_server", Json{{"id", "broken"}}).ok());
    EXPECT_TRUE(save(stdio_server("broken")).ok());

    // Two size checks follow each other. One byte over the file limit is refused as a settings
    // file, while 5000 bytes get past that check and are refused by the unsealing step, with its
    // own error.
    std::ofstream(folder / "big.bin") << std::string(kMaxServerFileBytes + 1, 'x');
    EXPECT_EQ(error_of("zantro_mcp_servers"), kInvalidSettingsFile);
    std::ofstream(folder / "big.bin") << std::string(5000, 'x');
    EXPECT_EQ(error_of("zantro_mcp_servers"), app::kInvalidSecretSize);
}

// Each listing answers what the files hold at that moment, however a file
// changed since the last one: an unchanged file is not opened again, so each
// change below must be told apart from the record read before it.
TEST_F(McpStoreTest, EveryChangeToTheFilesCountsFromTheNextListing) {
    // Checks on each call that the text form and the parsed form of the worker's configuration
    // agree, then picks one server. An index past the end gives a null Json, so a missing server
    // shows up as a failed comparison and not as a bad access.
    const auto worker_server = [&](std::size_t index) -> Json {
        // The text that goes to the worker, kept between unchanged listings,
        // is asked first, so it meets each change before any other listing.
        auto text = mcp_worker_config_text(app);
        EXPECT_TRUE(text.ok()) << text.error();
        auto config = mcp_worker_config(app);
        EXPECT_TRUE(config.ok()) << config.error();
        if (config && text) EXPECT_EQ(*text, config->dump());
        return config && (*config)["servers"].size() > index ? (*config)["servers"][index] : Json();
    };
    Json docs = http_server("docs");
    docs["token"] = "tok-first";
    ASSERT_TRUE(save(docs).ok());
    EXPECT_EQ(worker_server(0)["token"], "tok-first");
    // Asked again with nothing changed, so this answer may come from what was kept and must equal
    // the first.
    EXPECT_EQ(worker_server(0)["token"], "tok-first");

    // A save through the command, then a record put in place by hand with
    // the same length of text.
    docs["token"] = "tok-again";
    ASSERT_TRUE(save(docs).ok());
    EXPECT_EQ(worker_server(0)["token"], "tok-again");
    // All tokens so far have nine characters, so the length of the record does not reveal the
    // change. The text written by hand also has its keys in alphabetical order, which the reader
    // has to accept.
    docs["token"] = "tok-hand1";
    write_sealed("docs.bin", docs.dump());
    EXPECT_EQ(worker_server(0)["token"], "tok-hand1");
    EXPECT_EQ((*invoke("zantro_mcp_servers"))["servers"][0]["tokenSaved"], true);
    // Written through a name outside the folder (a hard link).
    fs::create_hard_link(folder / "docs.bin", temp / "linked.bin");
    docs["token"] = "tok-link22";
    {
        const std::string text = docs.dump();
        auto sealed = app::protect_secret({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()},
                                          app::SecretDirection::protect);
        ASSERT_TRUE(sealed.ok());
        std::ofstream(temp / "linked.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(sealed->data()), static_cast<std::streamsize>(sealed->size()));
    }
    EXPECT_EQ(worker_server(0)["token"], "tok-link22");

    // A new file, then a removed one.
    write_sealed("alpha.bin", stdio_server("alpha").dump());
    // "alpha" sorts before "docs", so the known record moves to index 1 and must not be mixed up
    // with the new one at index 0.
    EXPECT_EQ(worker_server(0)["id"], "alpha");
    EXPECT_EQ(worker_server(1)["token"], "tok-link22");
    fs::remove(folder / "alpha.bin");
    EXPECT_EQ(Json::parse(*mcp_worker_config_text(app))["servers"].size(), 1u);

    // Damage and a symbolic link in place of a file that read well before.
    const std::string good = raw_file("docs.bin");
    std::string damaged = good;
    // Flipping the lowest bit of the last byte keeps the length, so only unsealing can find the
    // damage.
    damaged.back() = static_cast<char>(damaged.back() ^ 1);
    std::ofstream(folder / "docs.bin", std::ios::binary) << damaged;
    EXPECT_EQ(mcp_worker_config_text(app).error(), app::kProtectionFailed);
    // The original bytes are put back and must be read again: neither the failure nor the damaged
    // content may stick.
    std::ofstream(folder / "docs.bin", std::ios::binary) << good;
    EXPECT_EQ(worker_server(0)["token"], "tok-link22");
    fs::rename(folder / "docs.bin", temp / "docs.bin");
    // The link leads to a record that is still good, so the refusal is about the link itself,
    // which is not followed.
    fs::create_symlink(temp / "docs.bin", folder / "docs.bin");
    EXPECT_EQ(mcp_worker_config_text(app).error(), kNotConfigured);
    EXPECT_EQ(error_of("zantro_mcp_servers"), kNotConfigured);

    // The whole folder moved away and another put in its place.
    fs::remove(folder / "docs.bin");
    // write_sealed creates a new folder under the old path. Whatever was remembered about the
    // moved folder must not answer for this one.
    fs::rename(folder, temp / "old-folder");
    write_sealed("other.bin", stdio_server("other").dump());
    EXPECT_EQ(worker_server(0)["id"], "other");
}

TEST_F(McpStoreTest, DeleteRemovesOnlyAnExistingServerFile) {
    ASSERT_TRUE(save(stdio_server("gone")).ok());
    // A successful delete replies with null. The same id a second time is an error, so a caller
    // can tell that nothing was removed.
    EXPECT_TRUE(invoke("zantro_mcp_delete_server", Json{{"id", "gone"}})->is_null());
    EXPECT_EQ(error_of("zantro_mcp_delete_server", Json{{"id", "gone"}}), kCannotRemove);
    // The id rule is applied to deletes too: a capital letter gives the invalid-id error, not the
    // one for a missing file.
    EXPECT_EQ(error_of("zantro_mcp_delete_server", Json{{"id", "Gone"}}), kInvalidServerId);
    EXPECT_TRUE(entries().empty());
}

TEST_F(McpStoreTest, FolderMustBeARealFolder) {
    // SetUp makes only the data home, so the parent has to exist before a plain file can take the
    // folder's place.
    fs::create_directories(folder.parent_path());
    std::ofstream(folder) << "not a folder";
    EXPECT_EQ(error_of("zantro_mcp_servers"), kCannotCreateDir);
    EXPECT_EQ(save_error(stdio_server("a")), kCannotCreateDir);
    // The plain file has to go first, because creating a link fails while the name is taken.
    fs::remove(folder);

    fs::create_directories(temp / "elsewhere");
    // The target is a real, empty folder that would list without error if the link were followed.
    // Listing, deleting and building the worker's configuration must each refuse it, so none of
    // them acts on files outside the data folder.
    fs::create_directory_symlink(temp / "elsewhere", folder);
    EXPECT_EQ(error_of("zantro_mcp_servers"), kInvalidDir);
    EXPECT_EQ(error_of("zantro_mcp_delete_server", Json{{"id", "a"}}), kInvalidDir);
    EXPECT_EQ(mcp_worker_config(app).error(), kInvalidDir);
}

}  // namespace
}  // namespace zantro::ai_package
