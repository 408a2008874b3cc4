/*
 * Sends requests to ElevenLabs and turns each outcome into a checked reply or a fixed sentence.
 * Callers build the address on elevenlabs_base_url and pass the request to elevenlabs_exchange,
 * which adds key and limits and judges the status. test_elevenlabs_account takes the same path and
 * then looks into the body.
 */
#include "media/elevenlabs_client.h"

#include "common/endpoints.h"
#include "common/json_decode.h"

namespace zantro::media {

std::string status_sentence(long status) {
    switch (status) {
    case 401: return std::string(kRejectedKey);
    case 403: return std::string(kDenied);
    case 429: return std::string(kRateLimited);
    default:
        return "ElevenLabs returned HTTP " + std::to_string(status) +
               ". A failed generation may still consume credits; check your account before retrying.";
    }
}

std::string content_type_of(std::string_view header) {
    for (unsigned char c : header) {
        if (c != '\t' && (c < 0x20 || c > 0x7E)) return {};
    }
    // "audio/mpeg; rate=44100" gives "audio/mpeg". Without a ';' find returns npos and the whole
    // value is kept.
    return std::string(header.substr(0, header.find(';')));
}

Result<std::string> elevenlabs_base_url() { return endpoints::base_url(endpoints::kElevenLabs); }

Result<MediaReply, MediaFailure> elevenlabs_exchange(http::Request request, std::string_view key) {
    // The key goes only to the ElevenLabs API; a dub download sends none.
    if (!key.empty()) request.headers.emplace_back("xi-api-key", std::string(key));
    // Set after the caller has filled the request, so these limits replace whatever it held.
    request.timeout = kMediaDeadline;
    request.follow_redirects = false;
    request.max_response_bytes = kMaxMediaResponseBytes;
    // A failed status is answered from the head alone: its body, however
    // large, is never read.
    request.on_head = [](const http::Response& head) { return head.status >= 200 && head.status <= 299; };
    auto response = http::exchange(request);
    if (!response) {
        const http::Failure& failure = response.error();
        // Tested before the status, because a reply over the cap may carry a status as well and
        // would then read as interrupted.
        if (failure.kind == http::FailureKind::too_large) return MediaFailure{false, std::string(kTooLarge)};
        // A status line had arrived: the reply was cut off while it was read.
        if (failure.status != 0) return MediaFailure{false, std::string(kInterrupted)};
        return MediaFailure{true, std::string(kCannotReach)};
    }
    // on_head merely stops the reading, so the status is judged again here to choose the sentence.
    if (response->status < 200 || response->status > 299) {
        return MediaFailure{false, status_sentence(response->status)};
    }
    return MediaReply{std::move(response->body), content_type_of(response->header("content-type"))};
}

Status test_elevenlabs_account(std::string_view key) {
    auto base = elevenlabs_base_url();
    if (!base) return make_error(std::string(kCannotCreateConnection));
    http::Request request;
    request.url = *base + "/v1/user";
    auto reply = elevenlabs_exchange(std::move(request), key);
    if (!reply) return make_error(reply.error().text);
    auto parsed = decode::parse(reply->body);
    if (!parsed) return make_error(std::string(kInvalidAccount));
    // A 2xx status alone does not pass: the body must be an object with a text user_id.
    if (!parsed->is_object()) return make_error(std::string(kNoAccount));
    const auto user = parsed->find("user_id");
    if (user == parsed->end() || !user->is_string()) return make_error(std::string(kNoAccount));
    return {};
}

}  // namespace zantro::media
