// The shell's message envelope: whatever arrives with the right key, a
// malformed message is answered as invalid and the next call still parses.
#include "shell/shell_message.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace zantro;
using shell::CallAssembly;
using shell::parse_shell_message;

// Records the one answer a call gets.
struct MessageRecordingSink final : ReplySink {
    std::vector<std::string> answers;
    void resolve(ReplyValue) override { answers.push_back("resolved"); }
    void reject(std::string error) override { answers.push_back(error); }
};

const char* kGood = R"({"cmd":"zantro_project_load","kind":"json","args":{"a":1},"side":[],"options":null})";

TEST(ZantroShellMessage, MalformedMessagesAreInvalidAndTheNextCallParses) {
    struct Case {
        std::string what, text;
        std::vector<std::string> extras;
    };
    const std::string big(8 * 1024 * 1024, 'x');
    std::vector<Case> cases = {
        {"empty", "", {}},
        {"not JSON", "{cmd:", {}},
        {"trailing NUL", std::string(kGood) + std::string("\0{}", 3), {}},
    };
    // The envelope itself of every JSON type but an object.
    for (const char* top : {"null", "true", "1", "-1.5", "\"cmd\"", "[]", "[{\"cmd\":\"x\"}]"}) cases.push_back({top, top, {}});
    // Each field absent (cmd is the only required one) or of each wrong type.
    cases.push_back({"cmd missing", R"({"args":{}})", {}});
    for (const char* wrong : {"null", "true", "7", "1.5", "[]", "{}", "[\"x\"]"}) {
        cases.push_back({std::string("cmd ") + wrong, std::string(R"({"cmd":)") + wrong + "}", {}});
        cases.push_back({std::string("kind ") + wrong, std::string(R"({"cmd":"x","kind":)") + wrong + "}", {}});
        if (std::string_view(wrong) != "[]") {  // an empty list of side texts is what the bridge sends
            cases.push_back({std::string("side ") + wrong, std::string(R"({"cmd":"x","side":)") + wrong + "}", {}});
        }
    }
    cases.push_back({"kind unknown", R"({"cmd":"x","kind":"text"})", {}});
    cases.push_back({"side item not text", R"({"cmd":"x","side":[1]})", {"t"}});
    cases.push_back({"side longer than extras", R"({"cmd":"x","side":["a"]})", {}});
    cases.push_back({"extras without side", R"({"cmd":"x","args":{}})", {"t"}});
    cases.push_back({"side texts without an argument object", R"({"cmd":"x","args":[],"side":["a"]})", {"t"}});
    cases.push_back({"bytes not text", R"({"cmd":"x","kind":"bytes","args":{}})", {}});
    cases.push_back({"bytes not base64", R"({"cmd":"x","kind":"bytes","args":"a b"})", {}});
    cases.push_back({"bytes with side texts", R"({"cmd":"x","kind":"bytes","args":"","side":["a"]})", {"t"}});
    // Huge, deeply nested, not UTF-8.
    cases.push_back({"huge unterminated", R"({"cmd":"x","args":")" + big, {}});
    cases.push_back({"deep", R"({"cmd":"x","args":)" + std::string(100000, '[') + std::string(100000, ']') + "}", {}});
    cases.push_back({"invalid UTF-8 in cmd", "{\"cmd\":\"x\xff\"}", {}});
    cases.push_back({"lone surrogate", R"({"cmd":"x\ud800"})", {}});
    cases.push_back({"invalid UTF-8 side text", R"({"cmd":"x","side":["a"]})", {"\xc3("}});
    // A side text one level down names an object argument and its member.
    for (const char* place : {R"([])", R"(["a"])", R"(["a","b","c"])", R"([1,"b"])", R"(["a",2])", R"({"a":"b"})", "null"}) {
        cases.push_back({std::string("side place ") + place, std::string(R"({"cmd":"x","args":{"a":{}},"side":[)") + place + "]}", {"t"}});
    }
    cases.push_back({"side member of a missing argument", R"({"cmd":"x","args":{},"side":[["a","b"]]})", {"t"}});
    cases.push_back({"side member of a text argument", R"({"cmd":"x","args":{"a":"s"},"side":[["a","b"]]})", {"t"}});
    cases.push_back({"side member of a list argument", R"({"cmd":"x","args":{"a":[]},"side":[["a","b"]]})", {"t"}});

    for (const Case& c : cases) {
        auto parsed = parse_shell_message(c.text, c.extras);
        ASSERT_FALSE(parsed) << c.what;
        EXPECT_EQ(parsed.error(), "invalid message") << c.what;
        auto next = parse_shell_message(kGood, {});
        ASSERT_TRUE(next) << "after " << c.what;
        EXPECT_EQ(next->name, "zantro_project_load");
    }
}

TEST(ZantroShellMessage, SideTextsAndBytesGoBackInTheirPlaces) {
    auto plain = parse_shell_message(R"({"cmd":"c"})", {});
    ASSERT_TRUE(plain);
    EXPECT_EQ(std::get<nlohmann::json>(plain->payload), nlohmann::json::object());

    const std::string document(40000, 'd');
    auto side = parse_shell_message(R"({"cmd":"save","kind":"json","args":{"n":1},"side":["document"]})", {document});
    ASSERT_TRUE(side) << side.error();
    EXPECT_EQ(std::get<nlohmann::json>(side->payload), (nlohmann::json{{"n", 1}, {"document", document}}));

    const std::string content(40000, 'A');
    auto nested = parse_shell_message(
        R"({"cmd":"put","args":{"record":{"key":"k"},"batch":null},"side":[["record","base64"],"note"]})", {content, document});
    ASSERT_TRUE(nested) << nested.error();
    EXPECT_EQ(std::get<nlohmann::json>(nested->payload),
              (nlohmann::json{{"record", {{"key", "k"}, {"base64", content}}}, {"batch", nullptr}, {"note", document}}));

    auto bytes = parse_shell_message(R"({"cmd":"put","kind":"bytes","args":"AAEC/w=="})", {});
    ASSERT_TRUE(bytes) << bytes.error();
    EXPECT_EQ(std::get<BytesPayload>(bytes->payload).bytes, (std::vector<std::uint8_t>{0, 1, 2, 255}));
}

TEST(ZantroShellMessage, LongTextsAreHandledOnlyOnceTheirLastPieceIsIn) {
    CallAssembly calls;
    auto sink = std::make_shared<MessageRecordingSink>();
    const std::string envelope = R"({"cmd":"save","args":{},"side":["a","b"]})";
    ASSERT_TRUE(calls.begin(7, 2, envelope, ReplyChannel("save", sink)));
    // Another call's pieces in between belong to that call alone.
    auto other = std::make_shared<MessageRecordingSink>();
    ASSERT_TRUE(calls.begin(8, 1, R"({"cmd":"x","side":["t"]})", ReplyChannel("x", other)));
    for (auto [id, last, piece] : {std::tuple{7, false, "a1"}, {8, false, "t1"}, {7, true, "a2"}, {7, false, "b1"}}) {
        auto step = calls.add(id, last, piece);
        ASSERT_TRUE(step);
        EXPECT_FALSE(*step) << piece;
    }
    auto done = calls.add(7, true, "b2");
    ASSERT_TRUE(done && *done);
    EXPECT_EQ((*done)->envelope, envelope);
    EXPECT_EQ((*done)->take_texts(), (std::vector<std::string>{"a1a2", "b1b2"}));
    EXPECT_EQ(calls.gathering(), 1u);
    EXPECT_TRUE(sink->answers.empty());  // the reply is the handler's to give

    // A piece after the call ended, or of a call never begun, is refused.
    for (std::uint64_t id : {7, 9}) {
        auto late = calls.add(id, true, "x");
        ASSERT_FALSE(late);
        EXPECT_EQ(late.error(), "invalid message");
    }

    // A call cut short is never handed on: a reload drops it, answered as
    // invalid, and a new page's call under the same id starts afresh.
    auto fresh = std::make_shared<MessageRecordingSink>();
    ASSERT_TRUE(calls.begin(8, 1, "{}", ReplyChannel("x", fresh)));
    EXPECT_EQ(other->answers, (std::vector<std::string>{"invalid message"}));
    auto piece = calls.add(8, true, "new");
    ASSERT_TRUE(piece && *piece);
    EXPECT_EQ((*piece)->take_texts(), (std::vector<std::string>{"new"}));

    // A piece with an owner is kept, not copied, until the texts are taken.
    auto kept = std::make_shared<const std::string>("owned");
    ASSERT_TRUE(calls.begin(5, 1, "{}", ReplyChannel("x", std::make_shared<MessageRecordingSink>())));
    auto owned = calls.add(5, true, CallAssembly::Piece{.text = *kept, .owner = kept});
    ASSERT_TRUE(owned && *owned);
    EXPECT_EQ(kept.use_count(), 2);
    EXPECT_EQ((*owned)->take_texts(), (std::vector<std::string>{"owned"}));
    EXPECT_EQ(kept.use_count(), 1);

    auto left = std::make_shared<MessageRecordingSink>();
    ASSERT_TRUE(calls.begin(3, 1, "{}", ReplyChannel("x", left)));
    ASSERT_TRUE(calls.add(3, false, "half"));
    calls.clear();
    EXPECT_EQ(left->answers, (std::vector<std::string>{"invalid message"}));
    EXPECT_FALSE(calls.add(3, true, "rest"));

    auto none = std::make_shared<MessageRecordingSink>();
    EXPECT_FALSE(calls.begin(4, 0, "{}", ReplyChannel("x", none)));
    EXPECT_EQ(none->answers, (std::vector<std::string>{"invalid message"}));
}

TEST(ZantroShellMessage, NumberPairsAreTwoPlainWholeNumbers) {
    EXPECT_EQ(shell::parse_number_pair("12 3"), (std::pair<std::uint64_t, std::uint64_t>{12, 3}));
    for (const char* bad : {"", "1", "1 ", " 1", "1  2", "-1 2", "+1 2", "1 2x", "a b", "1.5 2", "99999999999999999999 1"}) {
        EXPECT_FALSE(shell::parse_number_pair(bad)) << bad;
    }
}

}  // namespace
