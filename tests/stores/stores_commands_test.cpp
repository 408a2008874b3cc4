// The store commands through the real dispatcher: argument decoding, the
// MediaRecord decoder, the bodies and their JSON replies.
#include "stores/stores_commands.h"

#include "app/dispatch_fixture.h"
#include "app/dispatcher.h"

#include "store_fixture.h"

namespace zantro::stores {
namespace {

using Json = nlohmann::json;

// Gives the temporary-folder fixture a dispatcher of its own, so a test calls store commands by
// name and compares the JSON reply or the error text. Calls within one test share the database
// under m_root, which lets a later command read back what an earlier one did.
class ZantroStoreCommands : public testing::StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        register_stores_commands(m_dispatcher);
    }

    // Dispatches one call and waits for its reply: the value, or the error text.
    Result<Json> call(const std::string& name, Json payload = Json::object()) {
        // The message and this function share the sink, so the reply can be read here after
        // dispatch. m_app is copied anew on each call, so a test may change its folder resolver
        // midway and the next call uses the new one. The checks are EXPECT because GoogleTest's
        // fatal ASSERT forms need a function returning void.
        auto sink = std::make_shared<zantro::testing::RecordingSink>();
        CommandMessage message = zantro::testing::make_message(name, std::move(payload), sink);
        message.app = std::make_shared<AppHandle>(m_app);
        EXPECT_TRUE(m_dispatcher.dispatch_invoke(message)) << name;
        EXPECT_TRUE(sink->wait()) << name;
        if (!sink->resolved()) return make_error(sink->error());
        return sink->value();
    }

    app::Dispatcher m_dispatcher;
};

Json media(std::string key, std::string base64) {
    return Json{{"key", key},        {"mime", "image/png"}, {"version", "3"},
                {"updatedAt", 1700000000000}, {"base64", base64}, {"blob", "fields the page adds are ignored"}};
}

const std::string kCommandsDocument = R"({"schema":"vorlix-zantro","version":1,"items":[]})";

TEST_F(ZantroStoreCommands, ProjectAndMediaCommandsReplyAsThePageExpects) {
    auto opened = call("zantro_project_store_open", {{"initial", kCommandsDocument}});
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(*opened, Json(kCommandsDocument));  // the document text as one JSON string

    EXPECT_EQ(*call("zantro_media_migrated"), Json(false));
    // `batch` left out and `batch` null both write the record itself.
    EXPECT_EQ(*call("zantro_media_put", {{"record", media("b", "QQ==")}, {"legacy", false}}), Json(nullptr));
    EXPECT_EQ(*call("zantro_media_put", {{"record", media("c", "")}, {"batch", nullptr}, {"legacy", false}}),
              Json(nullptr));
    // Record "a" goes into the batch "import", so it is only staged: the key list below still
    // holds just b and c, and a get for "a" answers null.
    EXPECT_EQ(*call("zantro_media_put", {{"record", media("a", "QkI=")}, {"batch", "import"}, {"legacy", false}}),
              Json(nullptr));
    EXPECT_EQ(*call("zantro_media_keys"), Json::array({"b", "c"}));
    EXPECT_EQ(*call("zantro_media_get", {{"key", "a"}}), Json(nullptr));

    // The replace swaps the live media for the batch: b and c disappear and "a" becomes readable.
    EXPECT_EQ(*call("zantro_media_replace_project", {{"batch", "import"}, {"document", kCommandsDocument}}), Json(nullptr));
    EXPECT_EQ(*call("zantro_media_keys"), Json::array({"a"}));
    // The reply has five fields; the extra `blob` sent with the record is not kept. The outer
    // parentheses stop the preprocessor from splitting the macro argument at the commas inside the
    // braces.
    EXPECT_EQ(*call("zantro_media_get", {{"key", "a"}}),
              (Json{{"key", "a"}, {"mime", "image/png"}, {"version", "3"}, {"updatedAt", 1700000000000},
                    {"base64", "QkI="}}));

    // Discarding a batch that holds nothing succeeds, and so does finishing the migration twice.
    EXPECT_EQ(*call("zantro_media_discard", {{"batch", "never-used"}}), Json(nullptr));
    EXPECT_EQ(*call("zantro_media_finish_migration"), Json(nullptr));
    EXPECT_EQ(*call("zantro_media_finish_migration"), Json(nullptr));
    EXPECT_EQ(*call("zantro_media_migrated"), Json(true));
    EXPECT_EQ(*call("zantro_project_store_save", {{"document", kCommandsDocument}}), Json(nullptr));
}

TEST_F(ZantroStoreCommands, MalformedArgumentsAreRefusedBeforeAnyWork) {
    Json no_version = media("k", "");
    no_version.erase("version");
    Json fraction = media("k", "");
    fraction["updatedAt"] = 1.5;
    Json too_large = media("k", "");
    // This is 2^63, one more than the largest signed 64-bit value.
    too_large["updatedAt"] = 9223372036854775808ull;
    struct Case {
        Json payload;
        std::string error;
    };
    const std::string lead = "invalid args `record` for command `zantro_media_put`: ";
    // Errors in the record's shape name the argument and the command, while base64 errors come
    // back as the bare decoder text. In the last case the newline is symbol 10, and it sits at
    // offset 4, after the four characters of "QQ==".
    for (const Case& c : {
             Case{{{"record", media("k", "")}},
                  "invalid args `legacy` for command `zantro_media_put`: command zantro_media_put missing required "
                  "key legacy"},
             Case{{{"record", no_version}, {"legacy", false}}, lead + "missing field `version`"},
             Case{{{"record", fraction}, {"legacy", false}}, lead + "invalid type: floating point `1.5`, expected i64"},
             Case{{{"record", too_large}, {"legacy", false}},
                  lead + "invalid value: integer `9223372036854775808`, expected i64"},
             Case{{{"record", Json::array()}, {"legacy", false}},
                  lead + "invalid type: sequence, expected struct MediaRecord"},
             Case{{{"record", media("k", "QQ")}, {"legacy", false}}, "Invalid padding"},
             Case{{{"record", media("k", "QQ==\n")}, {"legacy", false}}, "Invalid symbol 10, offset 4."},
         }) {
        auto reply = call("zantro_media_put", c.payload);
        ASSERT_FALSE(reply) << c.payload.dump();
        EXPECT_EQ(reply.error(), c.error) << c.payload.dump();
    }
    // Nothing was opened, so nothing was created.
    EXPECT_FALSE(std::filesystem::exists(data_folder()));
}

TEST_F(ZantroStoreCommands, StoreFailuresReachThePageUnchanged) {
    // No open command ran before this save, so the project table does not exist yet.
    auto save = call("zantro_project_store_save", {{"document", kCommandsDocument}});
    ASSERT_FALSE(save);
    EXPECT_EQ(save.error(), "no such table: zantro_project_state");

    // That table is still absent here, yet the reply is about the format: the document is checked
    // before the table is needed.
    auto unsupported = call("zantro_media_replace_project", {{"document", R"({"schema":"x","version":1})"}});
    ASSERT_FALSE(unsupported);
    EXPECT_EQ(unsupported.error(), "Unsupported Zantro project format.");

    m_app.app_data_folder = [] { return Result<std::filesystem::path>(make_error("unknown path")); };
    auto keys = call("zantro_media_keys");
    ASSERT_FALSE(keys);
    EXPECT_EQ(keys.error(), "unknown path");
}

}  // namespace
}  // namespace zantro::stores
