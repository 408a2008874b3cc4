// Saved connections: sealed files, key resolution, the save order (seal, test,
// write) and what a failed save leaves behind. Keys never come back.
#include "ai/zantro_ai_connections.h"
#include "ai_fixture.h"
#include "app/protect_secret.h"

#include <regex>

#include <sys/stat.h>
#include <unistd.h>

namespace zantro::ai::testing {
namespace {

// Each test drives the real dispatcher through invoke() and then checks three places for the
// effect: the reply, the requests the fake server recorded and the bytes in the data folder.
// GoogleTest builds a new fixture object per test, so requests and files start empty every time.
class ZantroAiConnections : public AiTest {
protected:
    // The base SetUp goes first because it points both endpoints at the server. The two routes
    // then answer each provider in its own reply format, so a save passes its connection test
    // unless a test replaces the route.
    void SetUp() override {
        AiTest::SetUp();
        server.route(api::kResponsesPath, {.body = api::responses_reply({api::message_item({"OK"})})});
        server.route(api::kMessagesPath, {.body = api::messages_reply({api::text_block("OK")})});
    }
    // With nullopt the apiKey member is left out of the payload altogether, which asks for the
    // saved key. Model and key are passed on untouched, so blanks reach the command.
    Result<Json> save(const char* provider, const std::string& model, std::optional<std::string> key) {
        Json args{{"provider", provider}, {"model", model}};
        if (key) args["apiKey"] = *key;
        return invoke("zantro_ai_save_connection", args);
    }
    // There are two layers: the outer result fails when the file cannot be read, the inner
    // optional is empty when nothing is saved. A read error fails the test and also comes back as
    // nullopt, so callers assert the record before using it.
    std::optional<SavedConnection> saved(Provider provider) {
        auto read = read_saved_connection(app, provider);
        EXPECT_TRUE(read) << read.error();
        return read ? *read : std::nullopt;
    }
    // A missing folder counts as empty. Names are sorted because directory order is unspecified,
    // and every entry is listed, so a leftover temporary breaks an exact comparison.
    std::vector<std::string> data_files() {
        std::vector<std::string> names;
        if (!fs::exists(data)) return names;
        for (const auto& entry : fs::directory_iterator(data)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Bypasses sealing and replaces the whole content. The unnamed stream closes at the end of the
    // statement, so the next command sees all the bytes.
    void write_raw(const fs::path& path, const std::string& bytes) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
};

TEST_F(ZantroAiConnections, SaveSealsTestsAndWritesPrivately) {
    // A provider with nothing saved answers JSON null, not an error.
    EXPECT_EQ(*invoke("zantro_ai_saved_model", {{"provider", "openai"}}), nullptr);
    ASSERT_TRUE(save("openai", "  gpt-x  ", "  sk-typed with spaces  "));

    EXPECT_EQ(data_files(), std::vector<std::string>{"ai-openai.dpapi"});
    const fs::path file = data / "ai-openai.dpapi";
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask drops the file type bits from st_mode, leaving the permissions: read and write for
    // the owner, nothing for anyone else.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const std::string sealed = read_file(file);
    // The searched fragments carry no surrounding blanks, so they would be found whether the
    // record held trimmed or untrimmed text.
    EXPECT_EQ(sealed.find("sk-typed"), std::string::npos);
    EXPECT_EQ(sealed.find("gpt-x"), std::string::npos);

    // The record keeps the key exactly as given; the request got it trimmed.
    auto record = saved(Provider::openai);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->model, "gpt-x");
    EXPECT_EQ(record->api_key, "  sk-typed with spaces  ");
    // The single request is the connection test made by the save itself.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(api::header(server.requests()[0], "authorization"), "Bearer sk-typed with spaces");
    EXPECT_EQ(Json::parse(server.requests()[0].body)["model"], "gpt-x");

    auto model = invoke("zantro_ai_saved_model", {{"provider", "openai"}});
    ASSERT_TRUE(model);
    EXPECT_EQ(model->dump(), R"("gpt-x")");
    EXPECT_EQ(*invoke("zantro_ai_saved_model", {{"provider", "claude"}}), nullptr);
    EXPECT_EQ(invoke("zantro_ai_saved_model", {{"provider", "local"}}).error(), "Local models do not require an API key.");
}

TEST_F(ZantroAiConnections, SavedKeyIsUsedOnlyWhenNoneIsGiven) {
    ASSERT_TRUE(save("claude", "claude-x", "sk-saved"));
    // Prompt and test without a key use the saved one (with the model of the call).
    ASSERT_TRUE(invoke("zantro_ai_prompt", {{"provider", "claude"}, {"model", "other"}, {"prompt", "q"}}));
    // A null apiKey counts as not given, just like the absent one above.
    ASSERT_TRUE(invoke("zantro_ai_test_connection", {{"provider", "claude"}, {"model", "other"}, {"apiKey", nullptr}}));
    // A given key wins even when blank.
    EXPECT_EQ(error_of("zantro_ai_test_connection", {{"provider", "claude"}, {"model", "m"}, {"apiKey", " "}}),
              "Enter an API key.");
    const auto requests = server.requests();
    // Request 0 is the test made by save(), 1 the prompt and 2 the explicit test. The blank key
    // was refused before anything was sent, so there is no fourth.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(api::header(requests[1], "x-api-key"), "sk-saved");
    EXPECT_EQ(Json::parse(requests[1].body)["model"], "other");
    EXPECT_EQ(api::header(requests[2], "x-api-key"), "sk-saved");

    // No saved OpenAI connection: the call reports the missing key, nothing is written.
    EXPECT_EQ(error_of("zantro_ai_test_connection", {{"provider", "openai"}, {"model", "m"}}), "Enter an API key.");
    EXPECT_EQ(data_files(), std::vector<std::string>{"ai-claude.dpapi"});
}

TEST_F(ZantroAiConnections, SaveWithoutKeyReusesTheSavedOne) {
    // With no key given and none saved, the save stops before it contacts the server.
    EXPECT_EQ(save("openai", "gpt-x", std::nullopt).error(), "Enter an API key.");
    EXPECT_TRUE(server.requests().empty());

    ASSERT_TRUE(save("openai", "gpt-x", "sk-1"));
    // The key comes out of the existing file, is tested with the new model and is then written
    // back beside it.
    ASSERT_TRUE(save("openai", "gpt-y", std::nullopt));
    auto record = saved(Provider::openai);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->model, "gpt-y");
    EXPECT_EQ(record->api_key, "sk-1");
    EXPECT_EQ(api::header(server.requests().back(), "authorization"), "Bearer sk-1");

    EXPECT_EQ(save("local", "m", "k").error(), "Local models do not require an API key.");
    // Both requests come from the two successful OpenAI saves; the local provider is refused even
    // though a key was given.
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(ZantroAiConnections, FailedSaveKeepsTheOldFileByteForByte) {
    ASSERT_TRUE(save("openai", "gpt-x", "sk-good"));
    const std::string before = read_file(data / "ai-openai.dpapi");

    // Replaces the OK answer from SetUp, so the connection test inside the next save fails. The
    // write comes after that test, which is why the old file survives.
    server.route(api::kResponsesPath, {.status = 401, .body = api::error_body(std::optional<Json>("invalid_api_key"), std::nullopt)});
    EXPECT_EQ(save("openai", "gpt-y", "sk-bad").error(), "The model API returned HTTP 401 (invalid_api_key).");
    EXPECT_EQ(read_file(data / "ai-openai.dpapi"), before);
    EXPECT_EQ(data_files(), std::vector<std::string>{"ai-openai.dpapi"});

    // A folder that cannot be written: the test passes, the write fails, no temporary is left.
    server.route(api::kResponsesPath, {.body = api::responses_reply({api::message_item({"OK"})})});
    // Without the owner's write permission no temporary can be created in the folder, while the
    // existing file can still be read.
    fs::permissions(data, fs::perms::owner_read | fs::perms::owner_exec);
    if (::access(data.c_str(), W_OK) != 0) {  // root writes anyway
        EXPECT_EQ(save("openai", "gpt-z", "sk-new").error(), "Could not save the encrypted AI connection.");
    }
    // Write permission has to return before TearDown, or remove_all could not delete the file
    // inside.
    fs::permissions(data, fs::perms::owner_all);
    EXPECT_EQ(read_file(data / "ai-openai.dpapi").empty(), false);
    EXPECT_EQ(data_files().size(), 1u);
}

TEST_F(ZantroAiConnections, WriteGoesThroughAUuidTemporary) {
    // The temporary name swaps the dpapi ending for a version 4 UUID and tmp: the third group
    // starts with 4, the fourth with 8, 9, a or b.
    const std::regex uuid_tmp("ai-openai\\.[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\.tmp");
    const fs::path first = connection_temporary_path(data / "ai-openai.dpapi");
    EXPECT_EQ(first.parent_path(), data);
    EXPECT_TRUE(std::regex_match(first.filename().string(), uuid_tmp)) << first;
    // Two calls for the same target give different names, so two writes do not share a temporary.
    EXPECT_NE(connection_temporary_path(data / "ai-openai.dpapi"), first);

    const auto sealed = seal_saved_connection("m", "k");
    ASSERT_TRUE(sealed);
    fs::create_directories(data / "ai-openai.dpapi");  // the rename over a folder fails
    EXPECT_EQ(write_saved_connection(data / "ai-openai.dpapi", *sealed).error(),
              "Could not save the encrypted AI connection.");
    // The one name listed is the blocking folder itself; a temporary left by the failed rename
    // would show up as a second entry.
    EXPECT_EQ(data_files(), std::vector<std::string>{"ai-openai.dpapi"});
    // The folder is empty, so remove() can delete it and clear the name for the write that must
    // succeed.
    fs::remove(data / "ai-openai.dpapi");

    ASSERT_TRUE(write_saved_connection(data / "ai-openai.dpapi", *sealed));
    // A bare file name has an empty parent path, so there is no folder to write into.
    EXPECT_EQ(write_saved_connection("ai-openai.dpapi", *sealed).error(), "Could not resolve the AI settings folder.");
    // A regular file in the middle of the path makes creating the folders below it fail.
    write_raw(temp / "blocker", "x");
    EXPECT_EQ(write_saved_connection(temp / "blocker" / "sub" / "ai-openai.dpapi", *sealed).error(),
              "Could not create the AI settings folder.");
}

TEST_F(ZantroAiConnections, UnreadableFilesGiveTheirTexts) {
    const fs::path file = data / "ai-openai.dpapi";
    write_raw(file, "");
    EXPECT_EQ(invoke("zantro_ai_saved_model", {{"provider", "openai"}}).error(), "Invalid secret size");
    // One byte above the 4096 limit. The 100 bytes tried next pass the size check and fail only
    // when unsealed.
    write_raw(file, std::string(4097, 'x'));
    EXPECT_EQ(invoke("zantro_ai_saved_model", {{"provider", "openai"}}).error(), "Invalid secret size");
    write_raw(file, std::string(100, 'x'));
    EXPECT_EQ(invoke("zantro_ai_saved_model", {{"provider", "openai"}}).error(), "Windows credential protection failed");

    // Sealed under this user's key but not a connection record.
    const std::string plain = R"({"model":"m"})";
    // This unseals correctly but has no api_key member, so the failure comes from decoding the
    // record, not from the protection.
    auto sealed = app::protect_secret(std::span(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size()),
                                      app::SecretDirection::protect);
    ASSERT_TRUE(sealed);
    write_raw(file, std::string(sealed->begin(), sealed->end()));
    EXPECT_EQ(invoke("zantro_ai_saved_model", {{"provider", "openai"}}).error(), "Could not decode the saved AI connection.");
    // The key is read only when no key is given; a given key skips the broken file.
    EXPECT_EQ(error_of("zantro_ai_prompt", {{"provider", "openai"}, {"model", "m"}, {"prompt", "q"}}),
              "Could not decode the saved AI connection.");
    EXPECT_TRUE(invoke("zantro_ai_prompt", {{"provider", "openai"}, {"model", "m"}, {"apiKey", "k"}, {"prompt", "q"}}));

    // Sealed under another user's key.
    ASSERT_TRUE(save("claude", "m", "k"));
    const std::string claude = read_file(data / "ai-claude.dpapi");
    // Emptying the config folder removes the secret key, so the untouched Claude file can no
    // longer be unsealed, as if it belonged to someone else.
    fs::remove_all(temp / "config");
    fs::create_directories(temp / "config");
    EXPECT_EQ(invoke("zantro_ai_saved_model", {{"provider", "claude"}}).error(), "Windows credential protection failed");

    // A symbolic link is not followed.
    fs::remove(file);
    fs::create_symlink(temp / "elsewhere", file);
    write_raw(temp / "elsewhere", claude);
    // The link's target holds bytes that would give the credential protection error if they were
    // read, so this different text shows that the link itself was refused.
    EXPECT_EQ(invoke("zantro_ai_saved_model", {{"provider", "openai"}}).error(), "Could not read the saved AI connection.");
}

TEST_F(ZantroAiConnections, ARecordThatCouldNotBeReadBackIsRefusedBeforeSending) {
    // Sealing adds 40 bytes; 4096 sealed bytes is the most a file may hold.
    const std::size_t overhead = 40;
    const std::string prefix = R"({"model":"m","api_key":")";
    // The prefix is 24 bytes and the closing quote and brace are 2, so fits is 4096 - 40 - 24 - 2
    // = 4030. The letter k needs no JSON escape, so each one adds exactly one byte.
    const std::size_t fits = 4096 - overhead - prefix.size() - 2;
    ASSERT_TRUE(save("openai", "m", std::string(fits, 'k')));
    EXPECT_EQ(read_file(data / "ai-openai.dpapi").size(), 4096u);
    EXPECT_EQ(saved(Provider::openai)->api_key.size(), fits);

    const std::string before = read_file(data / "ai-openai.dpapi");
    const std::size_t sent = server.requests().size();
    // One more letter makes 4057 plain bytes and 4097 sealed, just over the limit. Sealing
    // precedes the connection test, so the request count below stays the same.
    EXPECT_EQ(save("openai", "m", std::string(fits + 1, 'k')).error(), "Invalid secret size");
    EXPECT_EQ(save("openai", "m", std::string(5000, 'k')).error(), "Invalid secret size");
    EXPECT_EQ(server.requests().size(), sent);
    EXPECT_EQ(read_file(data / "ai-openai.dpapi"), before);
}

TEST_F(ZantroAiConnections, KeysNeverLeaveInRepliesOrFiles) {
    const std::string key = "sk-very-secret-key-0123456789";
    ASSERT_TRUE(save("openai", "gpt-x", key));
    ASSERT_TRUE(save("claude", "claude-x", key));
    std::vector<std::string> replies;
    for (const char* provider : {"openai", "claude"}) {
        replies.push_back(invoke("zantro_ai_saved_model", {{"provider", provider}})->dump());
        // The empty model is there to draw an error text; error_of() returns a string whether the
        // call fails or succeeds, so either reply is searched.
        replies.push_back(error_of("zantro_ai_prompt", {{"provider", provider}, {"model", ""}, {"prompt", "q"}}));
    }
    // The server repeats the key in its error message, so passing that message through would leak
    // it.
    server.route(api::kResponsesPath, {.status = 401, .body = api::error_body(std::nullopt, std::nullopt, "bad key " + key)});
    replies.push_back(error_of("zantro_ai_prompt", {{"provider", "openai"}, {"model", "m"}, {"prompt", "q"}}));
    // The body is cut off after the key, leaving the array and object open. A parse error that
    // quoted its input would expose the key.
    server.route(api::kResponsesPath, {.body = "{\"output\":[" + Json(key).dump()});
    replies.push_back(error_of("zantro_ai_prompt", {{"provider", "openai"}, {"model", "m"}, {"prompt", "q"}}));
    for (const auto& reply : replies) EXPECT_EQ(reply.find(key), std::string::npos) << reply;
    // The walk covers the whole temporary tree, including the config folder and the endpoints
    // file, not just the sealed connections.
    for (const auto& entry : fs::recursive_directory_iterator(temp)) {
        if (entry.is_regular_file()) EXPECT_EQ(read_file(entry.path()).find(key), std::string::npos) << entry.path();
    }
}

}  // namespace
}  // namespace zantro::ai::testing
