// The File Box bodies behind the real dispatcher: the command table's keys and
// types reach the bodies as they expect.
#include "app/dispatcher.h"
#include "files_box_fixture.h"

#include <future>

namespace zantro::files_box::testing {
namespace {

// Turns the dispatcher's callback reply into a future that a test can wait on. Success and failure
// both go into the one promise as a Result. A promise accepts a single value, so a second reply to
// the same sink would throw std::future_error.
class PromiseSink : public ReplySink {
public:
    void resolve(ReplyValue value) override { m_reply.set_value(Result<nlohmann::json>(nlohmann::json(value))); }
    void reject(std::string error) override { m_reply.set_value(Result<nlohmann::json>(make_error(std::move(error)))); }
    std::future<Result<nlohmann::json>> future() { return m_reply.get_future(); }

private:
    std::promise<Result<nlohmann::json>> m_reply;
};

class ZantroFilesBoxDispatch : public ZantroFilesBox {
protected:
    // The base SetUp comes first because it creates the folders and fills m_app. The commands are
    // then registered a second time, now with the real dispatcher.
    void SetUp() override {
        ZantroFilesBox::SetUp();
        register_files_box_commands(m_dispatcher);
    }
    // The future is taken before the message is sent, and get() blocks until the sink is answered,
    // so the caller sees a plain synchronous result. The payload stays raw JSON here; decoding it
    // is the part under test.
    Result<nlohmann::json> invoke(const std::string& name, nlohmann::json payload) {
        auto sink = std::make_shared<PromiseSink>();
        auto reply = sink->future();
        CommandMessage message{name, std::move(payload), ReplyChannel(name, sink),
                               std::make_shared<const AppHandle>(m_app)};
        EXPECT_TRUE(m_dispatcher.dispatch_invoke(message));
        return reply.get();
    }
    app::Dispatcher m_dispatcher;
};

TEST_F(ZantroFilesBoxDispatch, DecodesEveryCommandsArguments) {
    write_file(box / "a.txt", "abc");
    auto listed = invoke("zantro_files_box_list", {{"path", ""}});
    ASSERT_TRUE(listed) << listed.error();
    EXPECT_EQ((*listed)[0]["name"], "a.txt");

    // Offset 1 skips the "a" of "abc", and the limit of 5 reaches past the end, so the two
    // remaining bytes come back.
    auto slice = invoke("zantro_files_box_read_text", {{"path", "a.txt"}, {"offset", 1}, {"limit", 5}});
    ASSERT_TRUE(slice) << slice.error();
    EXPECT_EQ((*slice)["text"], "bc");

    // The null expectedContent here and the absent key in the next write are both accepted.
    auto created = invoke("zantro_files_box_write_text",
                          {{"path", "b.txt"}, {"content", "b"}, {"expectedContent", nullptr}});
    ASSERT_TRUE(created) << created.error();
    EXPECT_EQ((*created)["created"], true);
    auto updated = invoke("zantro_files_box_write_json", {{"path", "c.json"}, {"content", "{}"}});
    ASSERT_TRUE(updated) << updated.error();

    // The name a.txt is already taken, so the stored file gets a number and the reply is the name
    // really used.
    EXPECT_EQ(*invoke("zantro_files_box_put", {{"path", ""}, {"name", "a.txt"}, {"base64", ""}}), "a (1).txt");
    EXPECT_EQ(*invoke("zantro_files_box_folder", {{"path", "F"}}), nullptr);
    EXPECT_EQ(*invoke("zantro_files_box_move", {{"path", "b.txt"}, {"destination", "F/b.txt"}}), nullptr);
    EXPECT_EQ(*invoke("zantro_files_box_preview", {{"path", "a.txt"}}), nullptr);
    // Export leaves F in the box, so importing the copy from outside meets a name in use and
    // becomes "F (1)". The delete then names both folders.
    auto exported = invoke("zantro_files_box_export", {{"paths", {"F"}}, {"destination", outside.string()}});
    ASSERT_TRUE(exported) << exported.error();
    auto imported = invoke("zantro_files_box_import", {{"path", ""}, {"sources", {(outside / "F").string()}}});
    ASSERT_TRUE(imported) << imported.error();
    EXPECT_EQ((*imported)["imported"], (nlohmann::json{"F (1)"}));
    auto deleted = invoke("zantro_files_box_delete", {{"paths", {"F", "F (1)"}}});
    ASSERT_TRUE(deleted) << deleted.error();
    EXPECT_EQ((*deleted)["deleted"], (nlohmann::json{"F", "F (1)"}));
}

TEST_F(ZantroFilesBoxDispatch, RefusesBadArgumentsBeforeTheBodyRuns) {
    auto missing = invoke("zantro_files_box_list", nlohmann::json::object());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "invalid args `path` for command `zantro_files_box_list`: command "
                               "zantro_files_box_list missing required key path");
    // Only the prefix is compared: it shows which argument of which command was refused, whatever
    // reason follows.
    auto negative = invoke("zantro_files_box_read_text", {{"path", "a.txt"}, {"offset", -1}, {"limit", 5}});
    ASSERT_FALSE(negative);
    EXPECT_TRUE(negative.error().starts_with("invalid args `offset` for command `zantro_files_box_read_text`: "))
        << negative.error();
    // The number 5 must not be turned into the text "5", which is a valid folder name; the missing
    // folder shows that the body did not run.
    auto folder = invoke("zantro_files_box_folder", {{"path", 5}});
    ASSERT_FALSE(folder);
    EXPECT_FALSE(fs::exists(box / "5"));
}

}  // namespace
}  // namespace zantro::files_box::testing
