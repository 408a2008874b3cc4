// Guidance prompts and connection tests through the real dispatcher against
// the fake model APIs: the exact requests, the reply-text rules and every
// failure sentence.
#include "ai/zantro_ai.h"
#include "ai_fixture.h"


namespace zantro::ai::testing {
namespace {

using namespace std::chrono_literals;

// Parses the recorded body so that a comparison is of values, not of spacing or line breaks. A
// body that is not JSON makes the parser throw, which fails the test.
Json body_of(const fakes::RecordedRequest& request) { return Json::parse(request.body); }

// The alias only names the suite; the fake server, invoke, error_of and request_count used below
// come from the shared fixture.
class ZantroAiModelCall : public AiTest {};

// The size is counted in bytes and pinned with both ends of the text, so an edit that changes the
// length fails here even when it leaves the first and last sentences alone.
TEST_F(ZantroAiModelCall, GuidancePromptIs604Characters) {
    EXPECT_EQ(kGuidanceSystemPrompt.size(), 604u);
    EXPECT_TRUE(kGuidanceSystemPrompt.starts_with("You help users work in Vorlix Zantro Desktop."));
    EXPECT_TRUE(kGuidanceSystemPrompt.ends_with("Ask which version the user has if a menu does not match."));
}

// Makes six calls, a prompt and a connection test for each provider, and reads the requests only
// afterwards. The checks go by index, so the order of the calls is part of the test.
TEST_F(ZantroAiModelCall, EachProviderGetsItsOwnRequest) {
    // Each of the three routes answers twice, first for the prompt and later for the connection
    // test of the same provider.
    server.route(api::kResponsesPath, {.body = api::responses_reply({api::message_item({"from openai"})})});
    server.route(api::kMessagesPath, {.body = api::messages_reply({api::text_block("from claude")})});
    server.route(api::kChatPath, {.body = api::chat_reply("from local")});

    // The model, key and prompt are padded on purpose. The first request below must hold "gpt-x",
    // "Bearer sk-open" and "How?", so all three are trimmed before they are sent.
    EXPECT_EQ(*invoke("zantro_ai_prompt", {{"provider", "openai"}, {"model", " gpt-x "}, {"apiKey", "  sk-open  "},
                                           {"prompt", "  How?  "}}),
              "from openai");
    EXPECT_EQ(*invoke("zantro_ai_prompt",
                      {{"provider", "claude"}, {"model", "claude-x"}, {"apiKey", "sk-ant"}, {"prompt", "How?"}}),
              "from claude");
    // A local call needs no key. One is given here so that the checks on the third request can
    // show it is dropped and not forwarded.
    EXPECT_EQ(*invoke("zantro_ai_prompt", {{"provider", "local"}, {"model", "llama"}, {"apiKey", "sk-never-sent"},
                                           {"localPort", server.port()}, {"prompt", "How?"}}),
              "from local");
    // Success of a connection test is a JSON null, not the reply text.
    EXPECT_EQ(*invoke("zantro_ai_test_connection",
                      {{"provider", "openai"}, {"model", "gpt-x"}, {"apiKey", "sk-open"}}),
              nullptr);
    EXPECT_EQ(*invoke("zantro_ai_test_connection", {{"provider", "claude"}, {"model", "claude-x"}, {"apiKey", "sk-ant"}}),
              nullptr);
    EXPECT_EQ(*invoke("zantro_ai_test_connection", {{"provider", "local"}, {"model", "llama"}, {"localPort", server.port()}}),
              nullptr);

    // Indexes 0 to 2 are the prompts to openai, claude and local, and 3 to 5 are their connection
    // tests in the same order.
    const auto requests = server.requests();
    // Ends the test on a wrong count, because the checks below index up to 5.
    ASSERT_EQ(requests.size(), 6u);
    // Dumping this string as JSON gives it quotes and escapes, so it can be spliced into the
    // expected bodies as a ready value.
    const std::string system(kGuidanceSystemPrompt);
    for (const auto& request : requests) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(api::header(request, "content-type"), "application/json");
    }

    EXPECT_EQ(requests[0].target, "/v1/responses");
    EXPECT_EQ(api::header(requests[0], "authorization"), "Bearer sk-open");
    // Compared as raw text, unlike the other bodies, so member order and the lack of spaces are
    // fixed too: the instructions member comes last.
    EXPECT_EQ(requests[0].body, R"({"model":"gpt-x","input":"How?","max_output_tokens":1024,"store":false,"instructions":)" +
                                    Json(system).dump() + "}");

    EXPECT_EQ(requests[1].target, "/v1/messages");
    EXPECT_EQ(api::header(requests[1], "x-api-key"), "sk-ant");
    EXPECT_EQ(api::header(requests[1], "anthropic-version"), "2023-06-01");
    // nullopt means the header is absent: for claude the key travels in x-api-key alone and not as
    // a bearer token as well.
    EXPECT_EQ(api::header(requests[1], "authorization"), std::nullopt);
    // Claude takes the system prompt as a member beside the messages, while the local request
    // below carries it as the first message, with the role "system".
    EXPECT_EQ(body_of(requests[1]), Json::parse(R"({"model":"claude-x","max_tokens":1024,
        "messages":[{"role":"user","content":"How?"}],"system":)" + Json(system).dump() + "}"));

    EXPECT_EQ(requests[2].target, "/v1/chat/completions");
    EXPECT_EQ(api::header(requests[2], "authorization"), std::nullopt);
    EXPECT_EQ(api::header(requests[2], "x-api-key"), std::nullopt);
    // The header checks cover two names only, so the body is searched for the key as well.
    EXPECT_EQ(requests[2].body.find("sk-never-sent"), std::string::npos);
    EXPECT_EQ(body_of(requests[2]), Json::parse(R"({"model":"llama","max_tokens":1024,"messages":[
        {"role":"system","content":)" + Json(system).dump() + R"(},{"role":"user","content":"How?"}]})"));

    // Connection tests: the fixed prompt, 64 tokens, no system prompt.
    EXPECT_EQ(body_of(requests[3]), Json::parse(R"({"model":"gpt-x","input":"Reply with OK.","max_output_tokens":64,"store":false})"));
    EXPECT_EQ(body_of(requests[4]), Json::parse(R"({"model":"claude-x","max_tokens":64,"messages":[{"role":"user","content":"Reply with OK."}]})"));
    EXPECT_EQ(body_of(requests[5]), Json::parse(R"({"model":"llama","max_tokens":64,"messages":[{"role":"user","content":"Reply with OK."}]})"));
}

// Bad arguments must be refused with their own sentence before anything goes out. The second half
// then sends values that sit exactly on the limits.
TEST_F(ZantroAiModelCall, ChecksBeforeSending) {
    const std::string three_byte_100(300, 'x');
    std::string hundred_euros;
    // The euro sign takes three bytes in UTF-8, so 100 of them are 300 bytes. That is above the
    // 256 allowed although it is only 100 characters, which shows that the model limit counts
    // bytes.
    for (int i = 0; i < 100; ++i) hundred_euros += "\xE2\x82\xAC";
    // Text made only of blanks counts as empty for the model, the key and the prompt, and a
    // missing key gets the same sentence as a blank one. The lengths 257 and 8,001 are each one
    // past their limit, and port 0 is refused.
    const std::pair<Json, std::string> cases[] = {
        {{{"provider", "openai"}, {"model", "   "}, {"apiKey", "k"}, {"prompt", "q"}}, "Enter a valid model ID."},
        {{{"provider", "openai"}, {"model", std::string(257, 'm')}, {"apiKey", "k"}, {"prompt", "q"}}, "Enter a valid model ID."},
        {{{"provider", "openai"}, {"model", hundred_euros}, {"apiKey", "k"}, {"prompt", "q"}}, "Enter a valid model ID."},
        {{{"provider", "openai"}, {"model", "m"}, {"apiKey", "   "}, {"prompt", "q"}}, "Enter an API key."},
        {{{"provider", "claude"}, {"model", "m"}, {"prompt", "q"}}, "Enter an API key."},
        {{{"provider", "local"}, {"model", "m"}, {"localPort", 0}, {"prompt", "q"}}, "Enter a valid local port."},
        {{{"provider", "openai"}, {"model", "m"}, {"apiKey", "k"}, {"prompt", " \n\t "}}, "Enter a prompt of up to 8,000 characters."},
        {{{"provider", "openai"}, {"model", "m"}, {"apiKey", "k"}, {"prompt", std::string(8001, 'a')}},
         "Enter a prompt of up to 8,000 characters."},
    };
    for (const auto& [args, expected] : cases) EXPECT_EQ(error_of("zantro_ai_prompt", args), expected) << args.dump();
    // None of the eight refused calls may have reached the server. This also lets the count below
    // start from zero.
    EXPECT_TRUE(server.requests().empty());

    // 256 bytes of model and 8,000 characters of prompt (astral ones count once) are sent.
    server.route(api::kResponsesPath, {.body = api::responses_reply({api::message_item({"ok"})})});
    std::string astral;
    // Each of these characters takes four bytes in UTF-8 and two units in UTF-16, so the prompt is
    // 32,000 bytes long. It passes only if the limit counts code points.
    for (int i = 0; i < 8000; ++i) astral += "\xF0\x9F\x98\x80";
    // With the two outer spaces the prompt has 8,002 characters, so it is accepted only if
    // trimming comes before counting.
    EXPECT_TRUE(invoke("zantro_ai_prompt", {{"provider", "openai"}, {"model", std::string(256, 'm')}, {"apiKey", "k"},
                                            {"prompt", " " + astral + " "}}));
    ASSERT_EQ(server.requests().size(), 1u);
    // The input sent is the whole prompt without the two spaces: nothing was cut to make it fit.
    EXPECT_EQ(body_of(server.requests()[0])["input"], astral);
}

// The sentence is made of the HTTP status and at most one short code taken from the error body.
// Whatever does not fit the code's form is left out and the status stands alone.
TEST_F(ZantroAiModelCall, ErrorStatusesShowOnlyWellFormedCodes) {
    // Wraps a value for the two optional arguments of error_body, where the code comes first and
    // the type second; none is used where a case gives no such value.
    const auto code = [](const char* c) { return std::optional<Json>(Json(c)); };
    const auto none = std::optional<Json>();
    // The code wins over the type, and the type is used when the code is missing or null. A code
    // that is present but malformed does not fall back: "bad-code" with "fine_type" shows neither.
    // The hyphen, the capital, the digit and the number 7 are all refused, and 64 characters pass
    // where 65 do not. A body that is HTML or empty still gives the status.
    const struct {
        unsigned status;
        std::string body;
        std::string expected;
    } cases[] = {
        {401, api::error_body(none, code("authentication_error")), "The model API returned HTTP 401 (authentication_error)."},
        {404, api::error_body(code("model_not_found"), code("invalid_request_error")), "The model API returned HTTP 404 (model_not_found)."},
        {400, api::error_body(Json(nullptr), code("invalid_request_error")), "The model API returned HTTP 400 (invalid_request_error)."},
        {429, api::error_body(code("rate_limit_exceeded"), none), "The model API returned HTTP 429 (rate_limit_exceeded)."},
        {400, api::error_body(code("bad-code"), code("fine_type")), "The model API returned HTTP 400."},
        {400, api::error_body(code("Upper"), none), "The model API returned HTTP 400."},
        {400, api::error_body(code("code1"), none), "The model API returned HTTP 400."},
        {400, api::error_body(code(std::string(65, 'a').c_str()), none), "The model API returned HTTP 400."},
        {400, api::error_body(code(std::string(64, 'a').c_str()), none), "The model API returned HTTP 400 (" + std::string(64, 'a') + ")."},
        {400, api::error_body(Json(7), none), "The model API returned HTTP 400."},
        {500, "<html><body>Internal error</body></html>", "The model API returned HTTP 500."},
        {503, "", "The model API returned HTTP 503."},
    };
    for (const auto& c : cases) {
        // Setting the route again replaces the reply of the case before, so each case meets its
        // own status and body.
        server.route(api::kResponsesPath, {.status = c.status, .body = c.body});
        EXPECT_EQ(error_of("zantro_ai_test_connection", {{"provider", "openai"}, {"model", "m"}, {"apiKey", "k"}}), c.expected)
            << c.body;
    }
    // A redirect is an answer, not a way elsewhere: the key goes nowhere else.
    server.route(api::kMessagesPath, {.status = 302, .headers = {{"Location", server.base_url() + "/elsewhere"}}});
    EXPECT_EQ(error_of("zantro_ai_test_connection", {{"provider", "claude"}, {"model", "m"}, {"apiKey", "k"}}),
              "The model API returned HTTP 302.");
    // The Location header points back at the fake server, so a redirect that was followed would
    // have been recorded under this path.
    EXPECT_EQ(request_count("/elsewhere"), 0u);
    // An error body past the cap is not read for a code.
    server.route(api::kResponsesPath, {.status = 401, .body = api::error_body(code("invalid_api_key"), none,
                                                                            std::string(4'194'400, 'x'))});
    // The 4,194,400 filler bytes alone are 96 more than the cap of 4,194,304. The code in that
    // body is well formed and would be shown in a short reply, but here only the status is left.
    EXPECT_EQ(error_of("zantro_ai_test_connection", {{"provider", "openai"}, {"model", "m"}, {"apiKey", "k"}}),
              "The model API returned HTTP 401.");
}

// Separates three failures of a reply with a good status: the body is not JSON, it is JSON of the
// wrong shape or marked as failed, or it is a proper reply that holds no usable text.
TEST_F(ZantroAiModelCall, RepliesWithoutAModelResponse) {
    const Json openai{{"provider", "openai"}, {"model", "m"}, {"apiKey", "k"}, {"prompt", "q"}};
    const Json claude{{"provider", "claude"}, {"model", "m"}, {"apiKey", "k"}, {"prompt", "q"}};
    const Json local{{"provider", "local"}, {"model", "m"}, {"localPort", server.port()}, {"prompt", "q"}};
    // An error member or the status "failed" rejects a reply even though its output has an item.
    // An item without text, such as reasoning or a tool call, does count as a model response, so
    // it gives the "no text" sentence instead. Text made only of blanks is treated as no text.
    const struct {
        const char* path;
        std::string body;
        // A reference, so the three argument objects above have to outlive the table.
        const Json& args;
        std::string expected;
    } cases[] = {
        {api::kResponsesPath, api::responses_reply({}), openai, "The API did not return a model response."},
        {api::kResponsesPath, R"({"output":[{"type":"message"}],"error":{"code":"x"}})", openai, "The API did not return a model response."},
        {api::kResponsesPath, R"({"output":[{"type":"message"}],"status":"failed"})", openai, "The API did not return a model response."},
        {api::kResponsesPath, R"({"output":{}})", openai, "The API did not return a model response."},
        {api::kResponsesPath, R"([1,2])", openai, "The API did not return a model response."},
        {api::kResponsesPath, "not json", openai, "The model API returned invalid JSON."},
        {api::kResponsesPath, api::responses_reply({api::reasoning_item("enc")}), openai, "The model returned no text."},
        {api::kResponsesPath, api::responses_reply({api::message_item({" \n "})}), openai, "The model returned no text."},
        {api::kMessagesPath, R"({"type":"message"})", claude, "The API did not return a model response."},
        {api::kMessagesPath, api::messages_reply({{{"type", "tool_use"}, {"id", "t"}}}), claude, "The model returned no text."},
        {api::kChatPath, R"({"choices":[]})", local, "The API did not return a model response."},
        {api::kChatPath, api::chat_reply(nullptr), local, "The model returned no text."},
    };
    for (const auto& c : cases) {
        // The path has to match the provider in the arguments of the same case, or the call would
        // meet a route left by another one.
        server.route(c.path, {.body = c.body});
        EXPECT_EQ(error_of("zantro_ai_prompt", c.args), c.expected) << c.body;
    }
    // A connection test does not read the text: any accepted reply will do.
    server.route(api::kResponsesPath, {.body = api::responses_reply({api::reasoning_item("enc")})});
    // As the answer to a prompt, this same reply gave "The model returned no text." in the table
    // above.
    EXPECT_EQ(*invoke("zantro_ai_test_connection", {{"provider", "openai"}, {"model", "m"}, {"apiKey", "k"}}), nullptr);
    server.route(api::kChatPath, {.body = api::chat_reply(nullptr)});
    EXPECT_EQ(*invoke("zantro_ai_test_connection", {{"provider", "local"}, {"model", "m"}, {"localPort", server.port()}}),
              nullptr);
}

// Covers how text pieces are joined, which ones are skipped and what happens to blanks and bad
// bytes, with one reply for each provider.
TEST_F(ZantroAiModelCall, ReplyTextRules) {
    server.route(api::kResponsesPath,
                 {.body = api::responses_reply({api::message_item({"A"}), api::reasoning_item("e"), api::message_item({""}),
                                                api::message_item({"B", "C"})})});
    // Texts are joined by one newline, both between messages and within one. The reasoning item
    // and the empty text add nothing: had the empty one been kept, the result would be "A", a
    // blank line, then "B" and "C".
    EXPECT_EQ(*invoke("zantro_ai_prompt", {{"provider", "openai"}, {"model", "m"}, {"apiKey", "k"}, {"prompt", "q"}}),
              "A\nB\nC");
    // Returned as joined, untrimmed; invalid UTF-8 arrives replaced.
    server.route(api::kMessagesPath,
                 {.body = R"({"content":[{"type":"text","text":"  x "},{"type":"thinking","text":"no"},{"type":"text","text":"y\u00e9"}]})"});
    // The thinking block is skipped by its type although it has a text member. The blanks around
    // "x" stay, and the JSON escape for the accented letter becomes its two UTF-8 bytes.
    EXPECT_EQ(*invoke("zantro_ai_prompt", {{"provider", "claude"}, {"model", "m"}, {"apiKey", "k"}, {"prompt", "q"}}),
              "  x \ny\xC3\xA9");
    // The byte FF cannot occur in valid UTF-8. The reply is still accepted, with the replacement
    // character U+FFFD in its place.
    server.route(api::kChatPath, {.body = std::string(R"({"choices":[{"message":{"content":"bad )") + "\xFF" + R"("}}]})"});
    EXPECT_EQ(*invoke("zantro_ai_prompt", {{"provider", "local"}, {"model", "m"}, {"localPort", server.port()}, {"prompt", "q"}}),
              "bad \xEF\xBF\xBD");
}

// Calls call_model directly because that is where a short timeout can be given. The sentence
// depends on whether the status had arrived when the call failed.
TEST_F(ZantroAiModelCall, TimeOutBeforeStatusIsToldFromOneWhileReading) {
    server.route(api::kResponsesPath, {.body = api::responses_reply({api::message_item({"late"})}), .delay = 3s});
    // Shared by the failing cases below. The 300 ms limit is far below the 3 s delays, so the
    // deadline passes first even on a slow machine.
    const ModelCall call{.provider = Provider::openai, .model = "m", .api_key = "k", .prompt = "q", .timeout = 300ms};
    EXPECT_EQ(call_model(call).error(), "The model connection timed out.");

    const std::string reply = api::responses_reply({api::message_item({"slow body"})});
    server.route(api::kResponsesPath, {.body = reply, .body_pause_at = 10, .body_pause = 3s});
    // Here the status arrives in time and the body stops after 10 bytes, so the same expired
    // deadline is reported as a read failure.
    EXPECT_EQ(call_model(call).error(), "Could not read the model response.");

    server.route(api::kResponsesPath, {.body = reply, .body_pause_at = 10, .cut_off = true});
    // A connection cut in the middle of the body gives the same sentence as a deadline that passes
    // there; the two are not told apart.
    EXPECT_EQ(call_model(call).error(), "Could not read the model response.");

    // The whole body arrives after the pause when the deadline allows it.
    server.route(api::kResponsesPath, {.body = reply, .body_pause_at = 10, .body_pause = 100ms});
    EXPECT_EQ(*call_model({.provider = Provider::openai, .model = "m", .api_key = "k", .prompt = "q", .timeout = 5s}),
              "slow body");

    // Nothing listening at all.
    point_endpoints_at("http://127.0.0.1:9");
    EXPECT_EQ(call_model(call).error(), "Could not reach the model API.");
}

// Tests both sides of the size limit, once with a declared length and once chunked. A chunked
// reply announces no total, so the limit has to hold on the bytes as they are read.
TEST_F(ZantroAiModelCall, RepliesAreCappedWhileReading) {
    const std::string head = R"({"output":[{"type":"message","content":[{"type":"output_text","text":")";
    const std::string tail = R"("}]}]})";
    const std::size_t cap = 4'194'304;
    // Fills the text until the whole body is exactly at the cap. Head and tail take 70 and 6
    // bytes, which leaves 4,194,228 letters.
    const std::string exact = head + std::string(cap - head.size() - tail.size(), 'a') + tail;
    ASSERT_EQ(exact.size(), cap);
    const Json args{{"provider", "openai"}, {"model", "m"}, {"apiKey", "k"}, {"prompt", "q"}};
    for (const bool chunked : {false, true}) {
        server.route(api::kResponsesPath, {.body = exact, .chunked = chunked});
        auto answer = invoke("zantro_ai_prompt", args);
        ASSERT_TRUE(answer) << answer.error();
        EXPECT_EQ(answer->get<std::string>().size(), cap - head.size() - tail.size());
        // One trailing space is still valid JSON, so this reply is refused for its size alone.
        server.route(api::kResponsesPath, {.body = exact + " ", .chunked = chunked});
        EXPECT_EQ(error_of("zantro_ai_prompt", args), "The model response exceeded the size limit.");
    }
}

TEST_F(ZantroAiModelCall, ProxySettingsAreIgnored) {
    // A second server that stands in for a proxy; whatever reaches it came through the environment
    // settings.
    fakes::HttpServer trap;
    // Sets both spellings of each name, because HTTP clients differ in which one they read. The
    // exemption lists are cleared afterwards, so a bypass for local addresses cannot be what keeps
    // the trap empty.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"}) {
        ::setenv(name, trap.base_url().c_str(), 1);
    }
    ::unsetenv("no_proxy");
    ::unsetenv("NO_PROXY");
    server.route(api::kResponsesPath, {.body = api::responses_reply({api::message_item({"direct"})})});
    auto answer = invoke("zantro_ai_prompt", {{"provider", "openai"}, {"model", "m"}, {"apiKey", "k"}, {"prompt", "q"}});
    // Cleared before the first ASSERT, which would leave the function on failure and let the
    // settings reach later tests in this process.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"}) {
        ::unsetenv(name);
    }
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, "direct");
    EXPECT_TRUE(trap.requests().empty());
}

// The provider's message repeats the caller's key. Comparing the whole sentence shows that neither
// the message nor the key gets into the error.
TEST_F(ZantroAiModelCall, ProviderMessagesNeverPassThrough) {
    server.route(api::kResponsesPath, {.status = 401, .body = api::error_body(std::optional<Json>("invalid_api_key"), std::nullopt,
                                                                            "Incorrect API key provided: sk-secret-123")});
    const std::string error = error_of("zantro_ai_prompt", {{"provider", "openai"}, {"model", "m"}, {"apiKey", "sk-secret-123"}, {"prompt", "q"}});
    EXPECT_EQ(error, "The model API returned HTTP 401 (invalid_api_key).");
}

}  // namespace
}  // namespace zantro::ai::testing
