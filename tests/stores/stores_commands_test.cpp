#include "stores/stores_commands.h"

#include "store_fixture.h"

#include <map>

namespace zantro::stores {
namespace {

using Json = nlohmann::json;

// Keeps what register_stores_commands hands over, so the bodies and the
// record decoder can be called by name as the dispatcher would.
class RecordingRegistry : public app::CommandRegistry {
public:
    void add_body(std::string_view name, app::CommandBody body) override { bodies[std::string(name)] = std::move(body); }
    void add_record_type(std::string_view type, app::RecordDecoder decoder) override {
        decoders[std::string(type)] = std::move(decoder);
    }
    std::map<std::string, app::CommandBody> bodies;
    std::map<std::string, app::RecordDecoder> decoders;
};

class ZantroStoreCommands : public testing::StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        register_stores_commands(m_registry);
    }
    Result<Json> call(const std::string& name, app::CommandArgs args = {}) {
        auto body = m_registry.bodies.find(name);
        if (body == m_registry.bodies.end()) return make_error("no body " + name);
        return body->second(args, m_app);
    }
    static app::CommandArgs put_args(Json record, std::optional<std::string> batch, bool legacy) {
        app::CommandArgs args;
        args.add("record", std::move(record));
        args.add("batch", std::move(batch));
        args.add("legacy", legacy);
        return args;
    }
    static app::CommandArgs one(std::string key, app::ArgValue value) {
        app::CommandArgs args;
        args.add(std::move(key), std::move(value));
        return args;
    }
    RecordingRegistry m_registry;
};

Json media(std::string key, std::string base64) {
    return Json{{"key", key}, {"mime", "image/png"}, {"version", "3"}, {"updatedAt", 1700000000000}, {"base64", base64},
                {"blob", "ignored"}};
}

constexpr const char* kDocument = R"({"schema":"vorlix-zantro","version":1,"items":[]})";

TEST_F(ZantroStoreCommands, RegistersEveryBodyAndTheMediaRecordDecoder) {
    for (const char* name : {"zantro_project_store_open", "zantro_project_store_save", "zantro_media_put",
                             "zantro_media_get", "zantro_media_keys", "zantro_media_discard",
                             "zantro_media_replace_project", "zantro_media_migrated",
                             "zantro_media_finish_migration"}) {
        EXPECT_TRUE(m_registry.bodies.count(name)) << name;
    }
    ASSERT_TRUE(m_registry.decoders.count("MediaRecord"));
}

TEST_F(ZantroStoreCommands, MediaRecordDecoderRequiresFiveTypedFields) {
    const auto& decoder = m_registry.decoders.at("MediaRecord");
    EXPECT_TRUE(decoder(media("k", "")));
    struct Case {
        Json record;
        std::string reason;
    };
    Json no_version = media("k", "");
    no_version.erase("version");
    Json fraction = media("k", "");
    fraction["updatedAt"] = 1.5;
    Json too_large = media("k", "");
    too_large["updatedAt"] = 9223372036854775808ull;
    Json numeric_key = media("k", "");
    numeric_key["key"] = 7;
    for (const Case& c : {Case{no_version, "missing field `version`"},
                          Case{fraction, "invalid type: floating point `1.5`, expected i64"},
                          Case{too_large, "invalid value: integer `9223372036854775808`, expected i64"},
                          Case{numeric_key, "invalid type: integer `7`, expected a string"},
                          Case{Json::array(), "invalid type: sequence, expected struct MediaRecord"}}) {
        auto status = decoder(c.record);
        ASSERT_FALSE(status) << c.record.dump();
        EXPECT_EQ(status.error(), c.reason) << c.record.dump();
    }
}

TEST_F(ZantroStoreCommands, BodiesReplyAsThePageExpects) {
    auto opened = call("zantro_project_store_open", one("initial", std::string(kDocument)));
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(*opened, Json(kDocument));  // the document text as a JSON string

    EXPECT_EQ(*call("zantro_media_migrated"), Json(false));
    EXPECT_EQ(*call("zantro_media_put", put_args(media("b", "QQ=="), std::nullopt, false)), Json(nullptr));
    EXPECT_EQ(*call("zantro_media_put", put_args(media("a", "QkI="), "batch", false)), Json(nullptr));
    EXPECT_EQ(*call("zantro_media_keys"), Json::array({"b"}));
    EXPECT_EQ(*call("zantro_media_get", one("key", std::string("a"))), Json(nullptr));
    EXPECT_EQ(*call("zantro_media_replace_project",
                    [] {
                        app::CommandArgs args;
                        args.add("batch", std::optional<std::string>("batch"));
                        args.add("document", std::string(kDocument));
                        return args;
                    }()),
              Json(nullptr));
    auto got = call("zantro_media_get", one("key", std::string("a")));
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, (Json{{"key", "a"}, {"mime", "image/png"}, {"version", "3"}, {"updatedAt", 1700000000000},
                          {"base64", "QkI="}}));
    EXPECT_EQ(*call("zantro_media_discard", one("batch", std::string("none"))), Json(nullptr));
    EXPECT_EQ(*call("zantro_media_finish_migration"), Json(nullptr));
    EXPECT_EQ(*call("zantro_media_migrated"), Json(true));
    EXPECT_EQ(*call("zantro_project_store_save", one("document", std::string(kDocument))), Json(nullptr));
}

TEST_F(ZantroStoreCommands, BadBase64IsRefusedBeforeTheStoreIsOpened) {
    auto put = call("zantro_media_put", put_args(media("k", "QQ"), std::nullopt, false));
    ASSERT_FALSE(put);
    EXPECT_EQ(put.error(), "Invalid padding");
    EXPECT_FALSE(std::filesystem::exists(data_folder()));
}

}  // namespace
}  // namespace zantro::stores
