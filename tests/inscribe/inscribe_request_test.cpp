// zantro_inscribe_request through the real dispatcher against the fake
// inscription service: what is refused before anything is sent, what reaches
// the service, and how each kind of answer comes back.
#include "common/base64.h"
#include "fakes/inscribe_fake.h"
#include "inscribe/inscribe_service.h"
#include "inscribe_fixture.h"

#include <atomic>

namespace zantro::inscribe::testing {
namespace {

using fakes::FakeResponse;

std::string b64(std::string_view bytes) {
    return base64::encode({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

// The body travels as base64 text inside the request, so tests can pass raw bytes here or
// overwrite the "body" member to send broken text.
Json args(std::string endpoint, std::string_view body, std::string type = "application/json") {
    return Json{{"endpoint", std::move(endpoint)}, {"body", b64(body)}, {"contentType", std::move(type)}};
}

// The name is compared with exact case and the first match wins. A missing header gives "(none)",
// which makes a failed comparison readable.
std::string header(const fakes::RecordedRequest& request, std::string_view name) {
    for (const auto& [key, value] : request.headers) {
        if (key == name) return value;
    }
    return "(none)";
}

// Each test has its own fake service, so recorded requests and prepared answers do not carry over
// from one test to another.
class InscribeRequest : public InscribeFixture {
protected:
    void SetUp() override {
        InscribeFixture::SetUp();
        // The override needs the fake's address and follows the base set-up. From here on,
        // requests sent through the dispatcher go to the fake.
        point_endpoints({{"inscriptions", m_fake.base()}});
    }
    fakes::InscribeFake m_fake;
};

TEST_F(InscribeRequest, RefusalsSendNothing) {
    struct Case {
        Json payload;
        std::string error;
    };
    // One byte over the limit. The next test sends a body of exactly kMaxRequestBytes and it goes
    // through, so the two together fix the boundary.
    const std::string two_mib(kMaxRequestBytes + 1, 'x');
    Json unpadded = args("plan", "{}");
    unpadded["body"] = "e30";  // "{}" without its "=" padding
    Json too_long_text = args("plan", "{}");
    // Four extra characters make up one more base64 group. The error is "Invalid inscription
    // request." and not "Invalid request body.", so the length of the text is judged separately
    // from its decoding.
    too_long_text["body"] = std::string(kMaxBodyTextBytes + 4, 'A');
    // With a wallet id the commit/build body has to be JSON, because the hand-off needs it parsed.
    // The same body without a wallet id is sent on in the next test.
    Json build_with_wallet = args("commit/build", "not json");
    build_with_wallet["agentWalletId"] = "5b1c2c9e-3f0d-4b8a-9c36-0a1f6f1d2e3c";
    // Step names must match exactly, in case and in full: "commit" is not accepted for
    // "commit/build". The JSON content type may carry no parameters, multipart is refused for
    // plan, and a line break in the boundary is refused because it would start another header
    // line.
    const std::vector<Case> cases = {
        {args("Plan", "{}"), "Unsupported inscription operation."},
        {args("commit", "{}"), "Unsupported inscription operation."},
        {args("plan", "{}", "application/json; charset=utf-8"), "Invalid inscription request."},
        {args("plan", "{}", "multipart/form-data; boundary=x"), "Invalid inscription request."},
        {args("prepare", "{}", "multipart/form-data; boundary=x\r\nX-Evil: 1"), "Invalid inscription request."},
        {args("plan", "{}", "text/plain"), "Invalid inscription request."},
        {too_long_text, "Invalid inscription request."},
        {unpadded, "Invalid request body."},
        {args("plan", two_mib), "Inscription request is too large."},
        {build_with_wallet, "Invalid inscription build request."},
    };
    for (const Case& c : cases) {
        // The payload is cut to 120 characters in the failure message, since some of these bodies
        // run to the size limit.
        EXPECT_EQ(error_of(call("zantro_inscribe_request", c.payload)), c.error) << c.payload.dump().substr(0, 120);
    }
    // The error texts alone would not show that nothing went out, so the fake's own record is
    // checked as well.
    EXPECT_TRUE(m_fake.requests().empty());
}

TEST_F(InscribeRequest, PostsTheBytesUnchangedToTheStepPath) {
    const std::string form = "--b\r\nContent-Disposition: form-data; name=\"destination\"\r\n\r\nbc1p\r\n--b--\r\n";
    // The boundary is empty and does not fit the delimiter used in the form. Both are still passed
    // on as given, which shows that the client does not interpret multipart content.
    auto prepared = call("zantro_inscribe_request", args("prepare", form, "multipart/form-data; boundary="));
    ASSERT_TRUE(prepared) << prepared.error();
    // The service's answer comes back wrapped: its HTTP code under "status" and its parsed JSON
    // under "data".
    EXPECT_EQ((*prepared)["status"], 200);
    EXPECT_EQ((*prepared)["data"]["inscribeId"], "00000000000000000000000000000001");

    // Without an AI Wallet a commit/build body is never parsed.
    ASSERT_TRUE(call("zantro_inscribe_request", args("commit/build", "not json")));
    // The largest body the service may receive.
    const std::string largest(kMaxRequestBytes, 'y');
    // This body is not JSON either, so a plan body is also forwarded without being parsed.
    ASSERT_TRUE(call("zantro_inscribe_request", args("plan", largest)));

    // The three recorded requests are expected in the order of the calls above: prepare,
    // commit/build, plan.
    const auto sent = m_fake.requests();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].target, "/api/inscribe/prepare");
    // The text contains CRLF pairs, so this comparison would fail if line endings were changed on
    // the way through base64 and HTTP.
    EXPECT_EQ(sent[0].body, form);
    EXPECT_EQ(header(sent[0], "Content-Type"), "multipart/form-data; boundary=");
    EXPECT_EQ(header(sent[0], "Accept"), "application/json");
    EXPECT_EQ(sent[1].target, "/api/inscribe/commit/build");
    EXPECT_EQ(sent[1].body, "not json");
    EXPECT_EQ(sent[2].body.size(), kMaxRequestBytes);
}

TEST_F(InscribeRequest, AnswersOfEveryKind) {
    struct Case {
        std::string step;
        FakeResponse response;
        std::string expected;  // the reply as JSON text, or the error
    };
    // The two quotes count towards the size: kMaxAnswerBytes - 2 letters plus 2 quotes is exactly
    // the limit, and one more letter goes over it.
    const std::string exact = "\"" + std::string(kMaxAnswerBytes - 2, 'a') + "\"";
    const std::string over = "\"" + std::string(kMaxAnswerBytes - 1, 'a') + "\"";
    // What decides between reply and error is whether the body is JSON, not the status: 404 and
    // 409 with JSON are replies, while 200 with an empty body is an error. The 302 is reported and
    // not followed. A chunked answer gives no total length in advance, so the limit has to hold
    // while reading too.
    const std::vector<Case> cases = {
        {"plan", {.status = 404, .body = R"({"ok": false, "error": "x"})"}, R"({"data":{"error":"x","ok":false},"status":404})"},
        {"reveal", {.status = 409, .body = R"({"inscriptionIds":["ab"]})"}, R"({"data":{"inscriptionIds":["ab"]},"status":409})"},
        {"plan", {.status = 502, .body = "<html>Bad gateway</html>"}, "Inscribe API returned HTTP 502 with an invalid response."},
        {"plan", {.status = 200, .body = ""}, "Inscribe API returned HTTP 200 with an invalid response."},
        {"plan", {.status = 302, .body = "", .headers = {{"Location", "https://elsewhere.example/"}}},
         "Inscribe API returned HTTP 302 with an invalid response."},
        {"plan", {.status = 200, .body = over}, "Inscription response is too large."},
        {"plan", {.status = 200, .body = over, .chunked = true}, "Inscription response is too large."},
        {"plan", {.status = 200, .body = R"({"ok": true, "pad": "0123456789"})", .body_pause_at = 10, .cut_off = true},
         "Could not read the API response."},
    };
    for (const Case& c : cases) {
        // The answer is set again before each call, because several cases use the same step.
        m_fake.answer(c.step, c.response);
        auto reply = call("zantro_inscribe_request", args(c.step, "{}"));
        // dump() writes keys in sorted order, which is why the expected text has "error" before
        // "ok" although the service sent them the other way round.
        EXPECT_EQ(reply ? reply->dump() : reply.error(), c.expected) << c.response.body.substr(0, 60);
    }
    m_fake.answer("plan", {.status = 200, .body = exact});
    auto largest = call("zantro_inscribe_request", args("plan", "{}"));
    ASSERT_TRUE(largest) << largest.error();
    // The parsed string no longer has its quotes, so it is two shorter than the answer that was
    // received.
    EXPECT_EQ((*largest)["data"].get<std::string>().size(), kMaxAnswerBytes - 2);
}

TEST_F(InscribeRequest, ServiceOutOfReach) {
    // Nothing listens on the discard port.
    point_endpoints({{"inscriptions", "http://127.0.0.1:9"}});
    // The text invites a retry because the request got no answer at all. An answer that breaks off
    // partway gets a different text below.
    EXPECT_EQ(error_of(call("zantro_inscribe_request", args("plan", "{}"))),
              "Could not reach the Vorlix Inscribe API. You can retry this step.");
    // An answer that never starts, and one that stops halfway through its body.
    // The client's limit leaves the stalled answer's head time to arrive on a
    // loaded machine; the answer that never starts waits far longer.
    m_fake.answer("plan", {.status = 200, .body = "{}", .delay = std::chrono::seconds(30)});
    // Five bytes of the body arrive and then nothing more, so the client has already seen the head
    // of the answer when its time runs out.
    m_fake.answer("reveal", {.status = 200, .body = R"({"ok": true, "x": 1})", .stall_after_bytes = 5});
    // Full addresses are built here because the inscriptions endpoint now points at the closed
    // port, while the fake is still running on its own.
    const auto url = [&](std::string step) { return m_fake.base() + "/api/inscribe/" + step; };
    // post_service_request is called directly so the test can set a limit of 3 seconds. The answer
    // is delayed by 30, so the limit always runs out first.
    auto stalled = post_service_request(url("plan"), "application/json", "{}", kInscribeTexts,
                                        std::chrono::seconds(3));
    EXPECT_EQ(stalled ? std::string("(success)") : stalled.error(),
              "Could not reach the Vorlix Inscribe API. You can retry this step.");
    // The same 3-second limit gives the read error here, because the time runs out after the
    // answer has started and not before.
    auto halfway = post_service_request(url("reveal"), "application/json", "{}", kInscribeTexts,
                                        std::chrono::seconds(3));
    EXPECT_EQ(halfway ? std::string("(success)") : halfway.error(), "Could not read the API response.");
}

TEST_F(InscribeRequest, AiWalletHandOffOnlyAfterAnAcceptedBuild) {
    std::atomic<int> runs{0};
    Json seen_body, seen_reply;
    std::string seen_wallet;
    const PrepareHandOff hand_off = [&](const AppHandle&, const std::string& wallet, const Json& body,
                                        const Json& reply) -> Status {
        ++runs;
        seen_wallet = wallet;
        seen_body = body;
        seen_reply = reply;
        return {};
    };
    const std::string body = R"({"inscribeId":"00000000000000000000000000000001","paymentAddress":"bc1qpay"})";
    const InscribeRequestArgs build{.endpoint = "commit/build", .body = b64(body), .content_type = "application/json",
                                    .agent_wallet_id = "w-1"};

    // inscribe_request is called directly here, not through the dispatcher, so that the test can
    // supply its own hand-off.
    auto built = inscribe_request(m_app, build, hand_off);
    ASSERT_TRUE(built) << built.error();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(seen_wallet, "w-1");
    // The hand-off receives the decoded and parsed body, although the request carried it as base64
    // text.
    EXPECT_EQ(seen_body, Json::parse(body));
    // Only the service's own JSON is handed over, without the status wrapper that the caller gets.
    EXPECT_EQ(seen_reply, (*built)["data"]);

    // No hand-off for other steps, without a wallet, or without `ok` true.
    InscribeRequestArgs plan = build;
    plan.endpoint = "plan";
    ASSERT_TRUE(inscribe_request(m_app, plan, hand_off));
    InscribeRequestArgs no_wallet = build;
    no_wallet.agent_wallet_id.reset();
    ASSERT_TRUE(inscribe_request(m_app, no_wallet, hand_off));
    // Here ok is the string "true" and not the boolean. The caller still gets the reply as it
    // came, but the build does not count as accepted.
    m_fake.answer("commit/build", {.status = 200, .body = R"({"ok": "true"})"});
    auto stringly = inscribe_request(m_app, build, hand_off);
    ASSERT_TRUE(stringly);
    EXPECT_EQ((*stringly)["data"], Json::parse(R"({"ok": "true"})"));
    // The status is 201 with a boolean ok, and the hand-off still runs, so acceptance does not
    // depend on a status of exactly 200.
    m_fake.answer("commit/build", {.status = 201, .body = R"({"ok": true})"});
    const PrepareHandOff refusing = [&](const AppHandle&, const std::string&, const Json&, const Json&) -> Status {
        ++runs;
        return make_error("The prepared job does not match the selected AI Wallet.");
    };
    // When the hand-off refuses, its error takes the place of the reply, even though the service
    // has already accepted the build.
    EXPECT_EQ(error_of(inscribe_request(m_app, build, refusing)),
              "The prepared job does not match the selected AI Wallet.");
    // One run comes from the first build and one from the refusing hand-off. The three calls in
    // between, for plan, without a wallet and with the string ok, added none.
    EXPECT_EQ(runs, 2);
}

}  // namespace
}  // namespace zantro::inscribe::testing
