// The tool step and image reading against the fake Responses API: the exact
// request, the edges of every limit, screenshot checks, and that a refused
// step sends nothing.
#include "ai/zantro_ai_images.h"
#include "ai/zantro_ai_tools.h"
#include "ai_fixture.h"
#include "common/base64.h"

#include <sodium.h>

namespace zantro::ai::testing {
namespace {

using namespace std::chrono_literals;

// Gives the digest as 64 lower-case hex digits, high half of each byte first, so that 0x6A becomes
// "6a". The case matters because the result is compared as text with a lower-case constant.
std::string sha256_hex(std::string_view text) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char byte : digest) {
        out += kHex[byte >> 4];
        out += kHex[byte & 0x0F];
    }
    return out;
}

// The 24 bytes a size check reads: signature, IHDR length and type, width, height.
std::vector<std::uint8_t> png_head(std::uint32_t width, std::uint32_t height) {
    // The zeros and 13 are the IHDR length as a big-endian 32-bit number. No colour fields,
    // checksum or pixel data follow, so a check that accepts these bytes has looked at the header
    // alone.
    std::vector<std::uint8_t> bytes = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (const std::uint32_t value : {width, height}) {
        // PNG numbers are big-endian, so the top byte goes first: 1600 (0x640) becomes 00 00 06
        // 40.
        for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    }
    return bytes;
}
// The 24 bytes are eight groups of three, so the base64 part is exactly 32 characters with no
// padding. The screenshot cases rely on this when they cut it short.
std::string png_url(std::uint32_t width, std::uint32_t height) {
    return "data:image/png;base64," + base64::encode(png_head(width, height));
}
Json screenshot(const std::string& url) { return {{"type", "input_image"}, {"image_url", url}}; }
Json user_entry(std::vector<Json> parts) { return {{"role", "user"}, {"content", Json(std::move(parts))}}; }

// This catalogue reaches the step only where a test calls run_tool_step itself. Tests that go
// through the command cannot pass one.
const ParamSpec kPathParam[] = {{.name = "path", .kind = ParamKind::string}};
const ToolEntry kTools[] = {
    {.name = "tool_a", .description = "A.", .params = kPathParam},
    {.name = "tool_b", .description = "B.", .params = {}},
};

class ZantroAiToolStep : public AiTest {
protected:
    // The base set-up runs first, then a plain completed reply is put in place, so tests that care
    // only about what is sent need no route of their own. A test that routes the same path again
    // replaces this reply.
    void SetUp() override {
        AiTest::SetUp();
        server.route(api::kResponsesPath, {.body = api::responses_reply({api::message_item({"done"})})});
    }
    // Builds arguments the command accepts as they stand, so a refusal test changes one member and
    // knows that member caused the refusal.
    Json step_args(Json input, Json tools = Json::array(), const char* provider = "openai") {
        return {{"provider", provider}, {"model", "gpt-x"}, {"apiKey", "sk-k"}, {"input", std::move(input)},
                {"allowedTools", std::move(tools)}};
    }
    Json hello() { return Json::array({{{"role", "user"}, {"content", "hello"}}}); }
    // Calls the step without the command around it, which lets a test choose the timeout and use
    // tool_a and tool_b from kTools. The input is handed over by pointer; a temporary is fine, as
    // it lives until the call has returned its result.
    Result<ToolStepResult> direct(const Json& input, std::vector<std::string> names,
                                  std::chrono::milliseconds timeout = kToolStepTimeout) {
        m_names = std::move(names);
        return run_tool_step(app, {.model = "gpt-x", .api_key = "sk-k", .input = &input, .tool_names = m_names,
                                   .timeout = timeout, .catalogue = kTools});
    }
    std::vector<std::string> m_names;
};

TEST_F(ZantroAiToolStep, OperatorInstructionsAreTheFixedText) {
    // Length and digest pin the text to the byte, so an intended edit has to change both figures.
    // The two checks of its ends below help show where an unintended change happened.
    EXPECT_EQ(kOperatorInstructions.size(), 6816u);
    EXPECT_EQ(sha256_hex(kOperatorInstructions), "62a055d46fbb5a4403ce87aaa0aac6bde9282debb8a8bdce7e8495da8439759f");
    EXPECT_TRUE(kOperatorInstructions.starts_with(
        "You are the assistant operating Vorlix Zantro through explicitly granted Zantro tools. User-attached"));
    EXPECT_TRUE(kOperatorInstructions.ends_with("remain in the local Activity details."));
}

TEST_F(ZantroAiToolStep, SendsTheWholeTurnAndAnswersItemsUnchanged) {
    // The items mix types the step takes text from with ones it has no use for, and include nested
    // numbers, a null and an escaped arguments string. All must come back as they were, since a
    // later turn sends such items again as input.
    const Json items = Json::parse(R"([
        {"type":"reasoning","id":"rs_1","summary":[],"encrypted_content":"gAAAA-opaque=="},
        {"type":"function_call","id":"fc_1","call_id":"call_1","name":"tool_a","arguments":"{\"path\":\"x\"}","status":"completed"},
        {"type":"message","role":"assistant","content":[{"type":"output_text","text":"A"},{"type":"output_text","text":"B"}]},
        {"type":"web_search_call","id":"ws","extra":{"nested":[1,2.5,null,true]}}])");
    // Cached and reasoning tokens are shares of the input and output counts and are not added
    // again: the total stays 1200 + 300 = 1500, not 1650.
    Json usage = api::usage(1200, 300);
    usage["input_tokens_details"]["cached_tokens"] = 100;
    usage["output_tokens_details"]["reasoning_tokens"] = 50;
    server.route(api::kResponsesPath, {.body = api::responses_reply(items.get<std::vector<Json>>(), usage)});

    const Json input = Json::parse(R"([{"role":"user","content":[{"type":"input_text","text":"hi"}]},
        {"type":"reasoning","id":"rs_0","encrypted_content":"old"},
        {"type":"function_call_output","call_id":"c","output":"{\"ok\":true}"}])");
    // The spaces around the model and the key must be gone from the request, which is checked for
    // "gpt-x" and "Bearer sk-k". The tool names are out of catalogue order and one is repeated, to
    // show that the request keeps both the order and the repeat.
    auto result = run_tool_step(app, {.model = " gpt-x ", .api_key = " sk-k ", .input = &input,
                                      .tool_names = std::vector<std::string>{"tool_b", "tool_a", "tool_b"},
                                      .catalogue = kTools});
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->output, items);
    // Only the two output_text parts of the message add to the text, joined by a newline; the
    // reasoning, function call and search items add nothing.
    EXPECT_EQ(result->text, "A\nB");
    // Comparing the dumped text fixes the order of the keys too, which a comparison of Json values
    // would ignore.
    EXPECT_EQ(token_usage_json(*result->usage).dump(),
              R"({"inputTokens":1200,"outputTokens":300,"cachedTokens":100,"reasoningTokens":50,"totalTokens":1500})");

    ASSERT_EQ(server.requests().size(), 1u);
    // A local copy, because the reference taken next must stay valid for the rest of the test.
    const auto requests = server.requests();
    const auto& request = requests[0];
    EXPECT_EQ(request.target, "/v1/responses");
    EXPECT_EQ(api::header(request, "authorization"), "Bearer sk-k");
    EXPECT_EQ(api::header(request, "content-type"), "application/json");
    const std::string tool_a = build_tool_definition("tool_a", kTools)->dump();
    const std::string tool_b = build_tool_definition("tool_b", kTools)->dump();
    // The body is compared as text, so member order and spacing count as well as values. As the
    // request sets store to false, the include member is what makes the API return encrypted
    // reasoning that a later turn can send back, like rs_0 in this input.
    EXPECT_EQ(request.body, R"({"model":"gpt-x","input":)" + input.dump() + R"(,"instructions":)" +
                                Json(std::string(kOperatorInstructions)).dump() + R"(,"tools":[)" + tool_b + "," + tool_a +
                                "," + tool_b +
                                R"(],"parallel_tool_calls":false,"max_output_tokens":4096,"store":false,"include":["reasoning.encrypted_content"]})");
}

TEST_F(ZantroAiToolStep, CommandAnswersTheResultRecord) {
    server.route(api::kResponsesPath,
                 {.body = api::responses_reply({api::function_call_item("tool_a", "{}")}, api::usage(7, 3))});
    auto answer = invoke("zantro_ai_tool_step", step_args(hello()));
    ASSERT_TRUE(answer) << answer.error();
    // This comparison ignores key order, so the raw reply text is checked after it: keys within an
    // item come out sorted, with arguments before call_id, while usage keeps inputTokens first.
    EXPECT_EQ(*answer, Json::parse(R"({"output":[{"type":"function_call","id":"fc_1","call_id":"call_1","name":"tool_a",
        "arguments":"{}","status":"completed"}],"text":"","usage":{"inputTokens":7,"outputTokens":3,"cachedTokens":0,
        "reasoningTokens":0,"totalTokens":10}})"));
    // As the page reads it: output, text, usage, and usage in its own order.
    EXPECT_EQ(reply_text, R"({"output":[{"arguments":"{}","call_id":"call_1","id":"fc_1","name":"tool_a",)"
                          R"("status":"completed","type":"function_call"}],"text":"","usage":{"inputTokens":7,)"
                          R"("outputTokens":3,"cachedTokens":0,"reasoningTokens":0,"totalTokens":10}})");
    // No tools: `tools` is sent empty.
    EXPECT_NE(server.requests()[0].body.find(R"("tools":[],)"), std::string::npos);
}

TEST_F(ZantroAiToolStep, RefusalsSendNothing) {
    Json items512 = Json::array();
    // Empty objects have no content, so they pass the screenshot check and leave the number of
    // items as the only thing that can be refused.
    for (int i = 0; i < 512; ++i) items512.push_back(Json::object());
    Json items513 = items512;
    items513.push_back(Json::object());
    std::vector<std::string> names65(65, "tool_a");

    // One message serves both limits on the input: too many items, as here, and too many bytes, as
    // in InputSizeEdge.
    const std::string too_large =
        "This conversation is too large. Start a new conversation; completed file changes are kept.";
    // Each lambda starts from good arguments and spoils one member. A key of spaces and a missing
    // key give the same message here, because no key has been saved in this test.
    const std::pair<Json, std::string> cases[] = {
        {step_args(hello(), Json::array(), "claude"), "Zantro tool execution currently requires an OpenAI connection."},
        {step_args(hello(), Json::array(), "local"), "Zantro tool execution currently requires an OpenAI connection."},
        {step_args(items513), too_large},
        {step_args(Json::array()), "Invalid model input."},
        {step_args(hello(), names65), "Invalid Zantro tool list."},
        {step_args(hello(), {"file_box_list_unknown"}), "Unknown Zantro tool."},
        {[&] { Json a = step_args(hello()); a["model"] = std::string(257, 'm'); return a; }(), "Enter a valid model ID."},
        {[&] { Json a = step_args(hello()); a["apiKey"] = "   "; return a; }(), "Connect OpenAI in Settings > AI API."},
        {[&] { Json a = step_args(hello()); a.erase("apiKey"); return a; }(), "Connect OpenAI in Settings > AI API."},
    };
    // The arguments are cut to 200 characters in a failure message, since one case holds 513
    // items.
    for (const auto& [args, expected] : cases) EXPECT_EQ(error_of("zantro_ai_tool_step", args), expected) << args.dump().substr(0, 200);

    // Known names around an unknown one still fail whole.
    EXPECT_EQ(direct(hello(), {"tool_a", "tool_c", "tool_b"}).error(), "Unknown Zantro tool.");
    // Every one of the 65 names is in kTools, so only their number can be at fault. Repeats count
    // towards the limit.
    EXPECT_EQ(direct(hello(), std::vector<std::string>(65, "tool_a")).error(), "Invalid Zantro tool list.");
    EXPECT_TRUE(server.requests().empty());

    // The largest allowed values, 64 names and 512 items, must go through. Together with the
    // refusals this places each limit exactly, and the count of two requests shows that both were
    // really sent.
    EXPECT_TRUE(direct(hello(), std::vector<std::string>(64, "tool_a")));
    EXPECT_TRUE(invoke("zantro_ai_tool_step", step_args(items512)));
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(ZantroAiToolStep, InputSizeEdge) {
    // 10 MiB, measured on the serialized input alone: the exact case passes although its request
    // body also carries the instructions and other members. A bare string serves as the only item
    // because the step does not insist on objects.
    const std::size_t limit = 10'485'760;
    // ["xxx...x"] is the string plus four bytes.
    Json exact = Json::array({std::string(limit - 4, 'x')});
    ASSERT_EQ(exact.dump().size(), limit);
    EXPECT_TRUE(invoke("zantro_ai_tool_step", step_args(exact)));
    // One more character makes the serialized input 10,485,761 bytes, the smallest size that is
    // refused.
    Json over = Json::array({std::string(limit - 3, 'x')});
    EXPECT_EQ(error_of("zantro_ai_tool_step", step_args(over)),
              "This conversation is too large. Start a new conversation; completed file changes are kept.");
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(ZantroAiToolStep, SavedKeyWhenNoneGivenButABlankOneNeverFallsBack) {
    server.route(api::kResponsesPath, {.body = api::responses_reply({api::message_item({"OK"})})});
    // Saving the connection calls the model API itself, which is why two requests are expected at
    // the end: one from saving and one from the step with the null key.
    ASSERT_TRUE(invoke("zantro_ai_save_connection", {{"provider", "openai"}, {"model", "gpt-x"}, {"apiKey", "sk-saved"}}));
    Json args = step_args(hello());
    args["apiKey"] = nullptr;
    ASSERT_TRUE(invoke("zantro_ai_tool_step", args));
    EXPECT_EQ(api::header(server.requests().back(), "authorization"), "Bearer sk-saved");
    // A blank key counts as given and is refused even though a saved key exists. Falling back here
    // would send the conversation with a key the caller did not choose.
    args["apiKey"] = " ";
    EXPECT_EQ(error_of("zantro_ai_tool_step", args), "Connect OpenAI in Settings > AI API.");
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(ZantroAiToolStep, ReplyFailures) {
    const std::string incomplete = "The model response did not complete. No tools from this response were executed.";
    // The cases follow the order in which a reply is judged: HTTP status, valid JSON, completion,
    // then the output array. A missing status or a root that is not an object counts as
    // incomplete, and so does a completed reply with an error. A null error is no error, so that
    // case gets as far as the missing output. The incomplete reply with a function call must yield
    // only the error, or the page could run a tool from a turn that was cut short.
    const std::pair<fakes::FakeResponse, std::string> cases[] = {
        {{.status = 429, .body = api::error_body(std::optional<Json>("rate_limit_exceeded"), std::nullopt)},
         "The model API returned HTTP 429."},
        {{.status = 500, .body = "<html>oops</html>"}, "The model API returned HTTP 500."},
        {{.status = 302, .headers = {{"Location", "/elsewhere"}}}, "The model API returned HTTP 302."},
        {{.body = "{not json"}, "The model API returned invalid JSON."},
        {{.body = api::responses_reply({api::function_call_item("tool_a", "{}")}, api::usage(1, 1), "incomplete")}, incomplete},
        {{.body = R"({"status":"completed","error":{"code":"server_error"},"output":[]})"}, incomplete},
        {{.body = R"({"status":"in_progress","output":[]})"}, incomplete},
        {{.body = R"({"output":[]})"}, incomplete},
        {{.body = R"([])"}, incomplete},
        {{.body = R"({"status":"completed","error":null})"}, "The API returned no output items."},
        {{.body = R"({"status":"completed","output":{}})"}, "The API returned no output items."},
    };
    for (const auto& [response, expected] : cases) {
        server.route(api::kResponsesPath, response);
        EXPECT_EQ(error_of("zantro_ai_tool_step", step_args(hello())), expected) << response.body;
    }
    // The redirect in the 302 case must not be followed, as that would make a second request to an
    // address taken from the reply.
    EXPECT_EQ(request_count("/elsewhere"), 0u);

    // Completed with no items: an empty turn, with its usage; no usage gives null.
    server.route(api::kResponsesPath, {.body = R"({"status":"completed","output":[],"usage":{"input_tokens":2,"output_tokens":0}})"});
    auto empty = invoke("zantro_ai_tool_step", step_args(hello()));
    ASSERT_TRUE(empty) << empty.error();
    // The reply gives no total and no details, so the total is worked out as 2 + 0 = 2 and the two
    // missing detail counts become 0.
    EXPECT_EQ(*empty, Json::parse(R"({"output":[],"text":"","usage":{"inputTokens":2,"outputTokens":0,"cachedTokens":0,
        "reasoningTokens":0,"totalTokens":2}})"));
    // A negative count makes the whole usage null, yet the step still succeeds: bad accounting
    // does not cost the caller the reply.
    server.route(api::kResponsesPath, {.body = R"({"status":"completed","output":[],"usage":{"input_tokens":-2,"output_tokens":0}})"});
    EXPECT_EQ((*invoke("zantro_ai_tool_step", step_args(hello())))["usage"], nullptr);
}

TEST_F(ZantroAiToolStep, ErrorBodyIsNeverRead) {
    // A 429 whose body would stall past the deadline: the status alone answers.
    server.route(api::kResponsesPath, {.status = 429, .body = std::string(100'000, 'x'), .body_pause_at = 0,
                                       .body_pause = 5s});
    // Had the step read the body, the 5 s pause would outlast the 1 s limit and the answer would
    // be "Could not read the model response." instead.
    EXPECT_EQ(direct(hello(), {}, 1s).error(), "The model API returned HTTP 429.");
}

TEST_F(ZantroAiToolStep, ReplyCapAndTimeOuts) {
    const std::string head = R"({"status":"completed","output":[{"type":"message","content":[{"type":"output_text","text":")";
    const std::string tail = R"("}]}]})";
    // The filler brings the whole reply, not just its text, to 4 MiB (4,194,304 bytes). It is sent
    // chunked, so no length is announced beforehand and the cap has to work on the bytes as they
    // arrive.
    const std::string exact = head + std::string(4'194'304 - head.size() - tail.size(), 'a') + tail;
    server.route(api::kResponsesPath, {.body = exact, .chunked = true});
    auto fits = invoke("zantro_ai_tool_step", step_args(hello()));
    ASSERT_TRUE(fits) << fits.error();
    EXPECT_EQ((*fits)["text"].get<std::string>().size(), 4'194'304 - head.size() - tail.size());
    // A trailing newline is valid JSON whitespace, so the reply would still parse and its size,
    // one byte over, is the only reason to refuse it.
    server.route(api::kResponsesPath, {.body = exact + "\n", .chunked = true});
    EXPECT_EQ(error_of("zantro_ai_tool_step", step_args(hello())), "The model response exceeded the size limit.");

    const std::string reply = api::responses_reply({api::message_item({"x"})});
    // The same 300 ms limit gives two messages, depending on how far the reply got. With nothing
    // received it is a connection time-out; once the body has begun, as in the next case, it is a
    // failed read, the same as for a reply that is cut off.
    server.route(api::kResponsesPath, {.body = reply, .delay = 3s});
    EXPECT_EQ(direct(hello(), {}, 300ms).error(),
              "The model connection timed out. Review the activity log before retrying.");
    server.route(api::kResponsesPath, {.body = reply, .body_pause_at = 5, .body_pause = 3s});
    EXPECT_EQ(direct(hello(), {}, 300ms).error(), "Could not read the model response.");
    server.route(api::kResponsesPath, {.body = reply, .body_pause_at = 5, .cut_off = true});
    EXPECT_EQ(direct(hello(), {}).error(), "Could not read the model response.");
    // This comes last because from here on the step no longer talks to the fake server.
    point_endpoints_at("http://127.0.0.1:9");
    EXPECT_EQ(direct(hello(), {}).error(), "Could not reach the model API.");
}

TEST_F(ZantroAiToolStep, ScreenshotChecks) {
    // The largest accepted size, so the accepted input below also tests the upper edge of the
    // limit that 1601 breaks.
    const std::string ok = png_url(1600, 1600);
    const std::string prefix = "data:image/png;base64,";
    auto head = png_head(1, 1);
    // 23 bytes leave a last group of two, encoded as three characters and one "=". The third
    // character carries only four data bits; changing it from A to B sets one of the two spare
    // bits. The decoded bytes would be the same, so only a strict decoder refuses it.
    std::string leftover = base64::encode(std::vector<std::uint8_t>(head.begin(), head.begin() + 23));
    leftover[leftover.size() - 2] = 'B';  // bits the 23 bytes do not use
    // A single image, yet refused with the message about the count: screenshots may stand only in
    // user entries.
    const Json assistant_image = {{"role", "assistant"}, {"content", Json::array({screenshot(ok)})}};

    // The cases run in the order of the checks. Four images over two entries show that the limit
    // of three holds for the whole input, not for each entry. The size limit covers the URL with
    // its prefix, and the prefix must match in case. The 31-character text lacks a full last
    // group. 23 good bytes and 24 zeros both decode and fail only at the header, being too short
    // or having no signature. A zero width is refused like one that is too large.
    const std::pair<Json, std::string> cases[] = {
        {Json::array({user_entry({screenshot(ok), screenshot(ok)}), user_entry({screenshot(ok), screenshot(ok)})}),
         "Attach up to 3 user screenshots."},
        {Json::array({assistant_image}), "Attach up to 3 user screenshots."},
        {Json::array({user_entry({Json{{"type", "input_image"}}})}), "Missing prepared screenshot."},
        {Json::array({user_entry({Json{{"type", "input_image"}, {"image_url", 5}}})}), "Missing prepared screenshot."},
        {Json::array({user_entry({screenshot(prefix + std::string(2'400'001 - prefix.size(), 'A'))})}),
         "Prepared screenshot exceeds its transfer limit."},
        {Json::array({user_entry({screenshot("data:image/jpeg;base64,/9j/")})}), "Only prepared PNG screenshots are accepted."},
        {Json::array({user_entry({screenshot("DATA:IMAGE/PNG;BASE64," + base64::encode(head))})}),
         "Only prepared PNG screenshots are accepted."},
        {Json::array({user_entry({screenshot(prefix + base64::encode(head).substr(0, 31))})}), "Invalid screenshot data."},
        {Json::array({user_entry({screenshot(prefix + leftover)})}), "Invalid screenshot data."},
        {Json::array({user_entry({screenshot(prefix + "iVBORw0KGgo*")})}), "Invalid screenshot data."},
        {Json::array({user_entry({screenshot(prefix + base64::encode(std::vector<std::uint8_t>(head.begin(), head.begin() + 23)))})}),
         "Invalid screenshot PNG header."},
        {Json::array({user_entry({screenshot(prefix + base64::encode(std::vector<std::uint8_t>(24, 0)))})}),
         "Invalid screenshot PNG header."},
        {Json::array({user_entry({screenshot(png_url(1601, 1))})}), "Screenshot dimensions exceed their limit."},
        {Json::array({user_entry({screenshot(png_url(1, 1601))})}), "Screenshot dimensions exceed their limit."},
        {Json::array({user_entry({screenshot(png_url(0, 5))})}), "Screenshot dimensions exceed their limit."},
    };
    for (const auto& [input, expected] : cases) {
        // The input is cut to 300 characters because one case holds a URL of 2,400,001.
        EXPECT_EQ(error_of("zantro_ai_tool_step", step_args(input)), expected) << input.dump().substr(0, 300);
        // The check comes before the provider is looked at.
        EXPECT_EQ(error_of("zantro_ai_tool_step", step_args(input, Json::array(), "claude")), expected);
    }
    EXPECT_TRUE(server.requests().empty());

    // Accepted: three in one entry, a 24-byte PNG of 1 x 1, parts that are not
    // images (even with an image_url), entries without content, other roles
    // without images.
    const Json accepted = Json::array({
        user_entry({screenshot(ok), screenshot(png_url(1, 1)), Json{{"type", "input_text"}, {"image_url", "junk"}}, screenshot(ok)}),
        {{"role", "assistant"}, {"content", Json::array({Json{{"type", "output_text"}, {"text", "x"}}})}},
        {{"type", "function_call_output"}, {"call_id", "c"}, {"output", "{}"}},
        {{"role", "assistant"}, {"content", Json::array()}},
    });
    // The check is called by itself first, so that a failure shows whether the screenshot rules or
    // the rest of the step refused the input.
    EXPECT_TRUE(check_screenshot_content(accepted));
    EXPECT_TRUE(invoke("zantro_ai_tool_step", step_args(accepted)));
    EXPECT_EQ(server.requests().size(), 1u);
}

// Builds on the step's fixture for its fake server and default reply. The default path and
// question pass their checks, so a test can vary one argument at a time.
class ZantroAiReadImage : public ZantroAiToolStep {
protected:
    Json image_args(std::string url, std::string path = "Art/a.png", std::string question = "What colour?") {
        return {{"provider", "openai"}, {"model", "gpt-x"}, {"apiKey", "sk-k"}, {"imageUrl", std::move(url)},
                {"sourcePath", std::move(path)}, {"question", std::move(question)}};
    }
};

TEST_F(ZantroAiReadImage, SendsOneMessageWithoutTools) {
    server.route(api::kResponsesPath, {.body = api::responses_reply({api::message_item({"Blue."})}, api::usage(9, 2))});
    // Image reading checks no pixel size.
    const std::string url = png_url(5000, 5000);
    // The question is sent with its outer spaces. The expected text therefore has three spaces
    // after "Question:", one from the label and two from the question.
    auto answer = invoke("zantro_ai_read_image", image_args(url, "Art/a.png", "  What colour?  "));
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ((*answer)["text"], "Blue.");
    EXPECT_EQ((*answer)["usage"]["totalTokens"], 11);

    ASSERT_EQ(server.requests().size(), 1u);
    const Json body = Json::parse(server.requests()[0].body);
    // The body is parsed before comparing, so key order does not matter here, unlike in the test
    // of the whole turn.
    EXPECT_EQ(body["input"], Json::parse(R"([{"role":"user","content":[
        {"type":"input_text","text":"File Box path: Art/a.png\nQuestion:   What colour?  "},
        {"type":"input_image","image_url":")" + url + R"(","detail":"auto"}]}])"));
    EXPECT_EQ(body["instructions"], std::string(kImageInspectionInstructions));
    EXPECT_EQ(body["tools"], Json::array());
    EXPECT_EQ(body["max_output_tokens"], 4096);
}

TEST_F(ZantroAiReadImage, InputChecksSendNothing) {
    const std::string limit = "Image inspection input exceeds its limit.";
    const std::string png = png_url(2, 2);
    const std::string prefix = "data:image/png;base64,";
    // The path of 2049 bytes, the question of 12,001 and the URL of 8,388,609 are each one over
    // their limit. A question of whitespace alone gets the same message. "iVBORw0KGgo" lacks its
    // padding and fails to decode, while "AAAAAAAAAAA=" decodes to eight zero bytes and fails only
    // as a signature. A bare prefix decodes to nothing and is also a header error.
    const std::pair<Json, std::string> cases[] = {
        {image_args(png, std::string(2049, 'p')), limit},
        {image_args(png, "a.png", " \n "), limit},
        {image_args(png, "a.png", std::string(12'001, 'q')), limit},
        {image_args(prefix + std::string(8'388'609 - prefix.size(), 'A')), limit},
        {image_args("data:image/jpeg;base64,/9j/4AAQ"), "Only a prepared PNG image is accepted."},
        {image_args("DATA:IMAGE/PNG;BASE64,iVBORw0KGgo="), "Only a prepared PNG image is accepted."},
        {image_args("data:image/png"), "Only a prepared PNG image is accepted."},
        {image_args(prefix + "iVBORw0KGgo"), "Invalid prepared PNG data."},
        {image_args(prefix + "AAAAAAAAAAA="), "Invalid prepared PNG header."},
        {image_args(prefix), "Invalid prepared PNG header."},
        {[&] { Json a = image_args(png); a["provider"] = "claude"; return a; }(),
         "Zantro tool execution currently requires an OpenAI connection."},
    };
    for (const auto& [args, expected] : cases) {
        EXPECT_EQ(error_of("zantro_ai_read_image", args), expected) << args.dump().substr(0, 200);
    }
    EXPECT_TRUE(server.requests().empty());

    // At the limits: 2048-byte path, 12,000-byte question with spaces around,
    // an 8 MiB image URL passes the size test (and then its other checks).
    EXPECT_TRUE(invoke("zantro_ai_read_image", image_args(png, std::string(2048, 'p'), " " + std::string(11'998, 'q') + " ")));
    // 8,388,608 bytes cannot be whole base64 after the prefix, so that URL
    // passes the size test and fails the decoding.
    EXPECT_EQ(error_of("zantro_ai_read_image", image_args(prefix + std::string(8'388'608 - prefix.size(), 'A'))),
              "Invalid prepared PNG data.");
    // Only the call with the longest path and question was sent. For the URL, 8,388,608 less the
    // 22 characters of the prefix leaves 8,388,586, which is not a multiple of 4, so it stops at
    // the decoding.
    EXPECT_EQ(server.requests().size(), 1u);
}

}  // namespace
}  // namespace zantro::ai::testing
