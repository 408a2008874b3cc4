/*
 * Forwards a request to the inscription service and returns its status with the parsed JSON
 * answer. A request passes through the endpoint, size and content-type checks, then base64
 * decoding, then one POST. For a commit build that names an AI Wallet, the body is parsed before
 * sending and handed over with the reply afterwards, so the job is recorded before the caller sees
 * the answer. The checking, decoding and posting steps take their sentences as arguments, so
 * another proxy can reuse them.
 */
#include "inscribe/inscribe_service.h"

#include "common/base64.h"
#include "common/endpoints.h"
#include "common/http_client.h"
#include "common/json_decode.h"

#include <array>

namespace zantro::inscribe {
namespace {

// The endpoint is appended to the URL, so only these exact names are let through.
constexpr std::array<std::string_view, 5> kEndpoints = {"plan", "prepare", "commit/build", "commit/finalize",
                                                        "reveal"};
constexpr std::string_view kPrepare = "prepare";
constexpr std::string_view kCommitBuild = "commit/build";

constexpr std::string_view kUnsupportedOperation = "Unsupported inscription operation.";
constexpr std::string_view kInvalidBuildRequest = "Invalid inscription build request.";

std::string invalid_answer_text(const ServiceProxyTexts& texts, long status) {
    return std::string(texts.api_name) + " API returned HTTP " + std::to_string(status) + " with an invalid response.";
}

}  // namespace

nlohmann::json to_json(const ServiceProxyReply& reply) {
    return nlohmann::json{{"status", reply.status}, {"data", reply.data}};
}

// The line-break test matters most for multipart, where only the start of the value is fixed: CR
// or LF in the boundary could otherwise begin another header line.
Status check_body_rule(std::string_view body_text, std::string_view content_type, bool multipart_allowed) {
    const bool type_ok = content_type == kJsonContentType ||
                         (multipart_allowed && content_type.starts_with(kMultipartPrefix));
    if (body_text.size() > kMaxBodyTextBytes || !type_ok ||
        content_type.find_first_of("\r\n") != std::string_view::npos) {
        return make_error(std::string(kInvalidRequest));
    }
    return {};
}

Result<std::string> decode_request_body(std::string_view body_text, const ServiceProxyTexts& texts) {
    auto bytes = base64::decode(body_text);
    if (!bytes) return make_error(std::string(kInvalidBody));
    // The text limit does not imply this one: 4 MiB of base64 can decode to 3 MiB, while a body of
    // exactly 2 MiB needs only 2,796,204 characters.
    if (bytes->size() > kMaxRequestBytes) return make_error(std::string(texts.request_too_large));
    return std::string(bytes->begin(), bytes->end());
}

Result<ServiceProxyReply> post_service_request(const std::string& url, std::string_view content_type,
                                               std::string bytes, const ServiceProxyTexts& texts,
                                               std::chrono::milliseconds timeout) {
    // With redirects off, the body goes only to the given URL, and a redirect status is handled
    // like any other answer.
    http::Request request{
        .method = "POST",
        .url = url,
        .headers = {{"Content-Type", std::string(content_type)}, {"Accept", "application/json"}},
        .body = std::move(bytes),
        .timeout = timeout,
        .max_response_bytes = kMaxAnswerBytes,
        .follow_redirects = false,
    };
    auto answer = http::exchange(request);
    if (!answer) {
        const http::Failure& failure = answer.error();
        switch (failure.kind) {
        case http::FailureKind::refused: return make_error(failure.text);
        case http::FailureKind::too_large: return make_error(std::string(texts.response_too_large));
        case http::FailureKind::timed_out:
        case http::FailureKind::other:
            // A status line already arrived: the failure came while the
            // answer's headers or body were being read.
            if (failure.status != 0) return make_error(std::string(kUnreadableAnswer));
            return make_error(std::string(texts.unreachable));
        }
    }
    // The status is not judged here: a 500 with a JSON body is returned as a reply, while a 200
    // with an HTML page is an error.
    const long status = answer->status;
    auto data = decode::parse(answer->body);
    if (!data) return make_error(invalid_answer_text(texts, status));
    return ServiceProxyReply{.status = static_cast<std::uint16_t>(status), .data = std::move(data).value()};
}

Result<nlohmann::json> inscribe_request(const AppHandle& app, const InscribeRequestArgs& args,
                                        const PrepareHandOff& hand_off) {
    bool known = false;
    for (std::string_view name : kEndpoints) known = known || name == args.endpoint;
    if (!known) return make_error(std::string(kUnsupportedOperation));
    // Multipart is accepted only for "prepare", so a commit build always arrives declared as JSON.
    if (auto rule = check_body_rule(args.body, args.content_type, args.endpoint == kPrepare); !rule) {
        return std::move(rule).take_error();
    }
    auto bytes = decode_request_body(args.body, kInscribeTexts);
    if (!bytes) return std::move(bytes).take_error();

    // An AI Wallet job is checked against the request after the service
    // answers, so a body that cannot be read is refused before anything is
    // sent.
    const bool hand_off_wanted = args.endpoint == kCommitBuild && args.agent_wallet_id.has_value();
    nlohmann::json request_body;
    if (hand_off_wanted) {
        // Parsed now because the bytes are moved into the POST below.
        auto parsed = decode::parse(*bytes);
        if (!parsed) return make_error(std::string(kInvalidBuildRequest));
        request_body = std::move(parsed).value();
    }

    auto base = endpoints::base_url(endpoints::kInscriptions);
    if (!base) return std::move(base).take_error();
    // Trailing slashes are dropped because the service path starts with one; a base ending in "//"
    // still gives a single slash before "api/inscribe/plan".
    std::string url = *base;
    while (url.ends_with('/')) url.pop_back();
    url += kInscribeServicePath;
    url += args.endpoint;

    auto reply = post_service_request(url, args.content_type, std::move(bytes).value(), kInscribeTexts);
    if (!reply) return std::move(reply).take_error();

    // The order of these tests matters: the iterator is read only once the data is known to be an
    // object that has "ok". Only a boolean true counts, so "ok": 1 or a missing member skips the
    // hand-off, and the reply is still returned.
    const auto ok = reply->data.is_object() ? reply->data.find("ok") : reply->data.end();
    const bool succeeded = reply->status >= 200 && reply->status <= 299 && reply->data.is_object() &&
                           ok != reply->data.end() && ok->is_boolean() && ok->get<bool>();
    if (hand_off_wanted && succeeded) {
        // Calling an empty std::function would throw, so a missing hand-off is reported as an
        // error.
        if (!hand_off) return make_error("AI Wallet inscription service unavailable.");
        // A build that could not be recorded is not returned as a success, since signing later
        // depends on that record.
        if (auto handed = hand_off(app, *args.agent_wallet_id, request_body, reply->data); !handed) {
            return std::move(handed).take_error();
        }
    }
    return to_json(*reply);
}

}  // namespace zantro::inscribe
