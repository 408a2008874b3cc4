/*
 * Sends one JSON request to a model API and sorts the result, so that callers can tell a call
 * without an answer from one with an unusable answer. In the ModelExchange that post_model_request
 * fills, status and body_state carry meaning only when outcome is status, and body holds text only
 * when body_state is read. The helpers after it prepare a request's URL and model ID and word a
 * status for messages.
 */
#include "ai/zantro_ai_http.h"

#include "ai/zantro_ai_text.h"
#include "common/endpoints.h"
#include "common/json_write.h"

namespace zantro::ai {
namespace {

constexpr std::size_t kMaxModelIdBytes = 256;

}  // namespace

ModelExchange post_model_request(const ModelPost& post) {
    http::Request request{
        .method = "POST",
        .url = post.url,
        .headers = post.headers,
        .body = post.body,
        .timeout = post.timeout,
        .max_response_bytes = kMaxModelReplyBytes,
        .follow_redirects = false,
    };
    if (!post.read_error_bodies) {
        // The same 200 to 299 range is tested again after the exchange and the two must agree: a
        // body refused here has to end up as skipped, not as an empty reply.
        request.on_head = [](const http::Response& head) { return head.status >= 200 && head.status <= 299; };
    }
    request.headers.emplace_back("content-type", "application/json");

    ModelExchange out;
    auto answered = http::exchange(request);
    if (!answered) {
        const http::Failure& failure = answered.error();
        // Zero means that no status was known yet, and every failure kind but a timeout then
        // counts as unreachable. A timeout after the status goes on to the code below and becomes
        // an unreadable body.
        if (failure.status == 0) {
            out.outcome = failure.kind == http::FailureKind::timed_out ? ModelExchange::Outcome::timed_out
                                                                       : ModelExchange::Outcome::unreachable;
            return out;
        }
        // The status arrived; the headers or the body did not, whole.
        out.outcome = ModelExchange::Outcome::status;
        out.status = failure.status;
        out.body_state = failure.kind == http::FailureKind::too_large ? ModelExchange::Body::too_large
                                                                      : ModelExchange::Body::unreadable;
        return out;
    }
    out.outcome = ModelExchange::Outcome::status;
    out.status = answered->status;
    const bool success = out.status >= 200 && out.status <= 299;
    if (!success && !post.read_error_bodies) {
        out.body_state = ModelExchange::Body::skipped;
        return out;
    }
    out.body = json_write::valid_utf8(std::move(answered->body));
    // Replacing invalid bytes can make the text longer than what was read.
    out.body_state = out.body.size() > kMaxModelReplyBytes ? ModelExchange::Body::too_large : ModelExchange::Body::read;
    if (out.body_state == ModelExchange::Body::too_large) out.body.clear();
    return out;
}

Result<std::string> model_url(Provider provider, std::uint16_t local_port, std::string_view path) {
    if (provider == Provider::local) {
        return "http://127.0.0.1:" + std::to_string(local_port) + std::string(path);
    }
    auto base = endpoints::base_url(provider == Provider::openai ? endpoints::kOpenAi : endpoints::kAnthropic);
    if (!base) return make_error(std::string(kCouldNotInitialize));
    return *base + std::string(path);
}

std::optional<std::string> checked_model_id(std::string_view model) {
    const std::string_view trimmed = trim_white_space(model);
    if (trimmed.empty() || trimmed.size() > kMaxModelIdBytes) return std::nullopt;
    return std::string(trimmed);
}

std::string status_sentence(long status) { return "The model API returned HTTP " + std::to_string(status) + "."; }

}  // namespace zantro::ai
