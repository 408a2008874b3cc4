// Requests to the maker's inscription service, proxied for the page: the
// argument rule (endpoint, body length, content type), the base64 body, one
// POST with a 90-second total deadline and no redirects, the answer read
// under a 2 MiB cap and parsed as JSON. Every HTTP status with a JSON body is
// a reply, not an error. The plug-in service proxy posts through the same
// pieces with its own sentences (ServiceProxyTexts). Any thread; the post
// blocks, so callers run on the blocking pool.
#pragma once

#include "common/command_message.h"
#include "common/result.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zantro::inscribe {

// The service's requests live under this path of the "inscriptions" entry.
inline constexpr std::string_view kInscribeServicePath = "/api/inscribe/";
// Transaction pages of a public Bitcoin block explorer; a transaction id is
// appended. Shared with the plug-in service catalog.
inline constexpr std::string_view kBitcoinExplorerTxBase = "https://mempool.space/tx/";

// The request body as base64 text, the decoded body, and the service's answer.
inline constexpr std::size_t kMaxBodyTextBytes = 4 * 1024 * 1024;
inline constexpr std::size_t kMaxRequestBytes = 2 * 1024 * 1024;
inline constexpr std::size_t kMaxAnswerBytes = 2 * 1024 * 1024;
inline constexpr std::chrono::seconds kServiceTimeout{90};

inline constexpr std::string_view kJsonContentType = "application/json";
inline constexpr std::string_view kMultipartPrefix = "multipart/form-data; boundary=";

// The sentences that differ between the inscription proxy and the plug-in
// proxy. api_name goes into "<api_name> API returned HTTP <n> with an invalid
// response.".
struct ServiceProxyTexts {
    std::string_view request_too_large;
    std::string_view response_too_large;
    std::string_view unreachable;
    std::string_view api_name;
};
inline constexpr ServiceProxyTexts kInscribeTexts{
    .request_too_large = "Inscription request is too large.",
    .response_too_large = "Inscription response is too large.",
    .unreachable = "Could not reach the Vorlix Inscribe API. You can retry this step.",
    .api_name = "Inscribe",
};
inline constexpr std::string_view kInvalidRequest = "Invalid inscription request.";
inline constexpr std::string_view kInvalidBody = "Invalid request body.";
inline constexpr std::string_view kUnreadableAnswer = "Could not read the API response.";

// The service's HTTP status and its answer parsed as JSON.
struct ServiceProxyReply {
    std::uint16_t status = 0;
    nlohmann::json data;
};
nlohmann::json to_json(const ServiceProxyReply& reply);

// The body-length and content-type rule: body text at most 4 MiB; content
// type exactly "application/json", or (only where multipart is allowed)
// starting with "multipart/form-data; boundary="; never CR or LF. Fails with
// "Invalid inscription request.".
Status check_body_rule(std::string_view body_text, std::string_view content_type, bool multipart_allowed);

// Decodes padded standard base64: "Invalid request body." or
// texts.request_too_large above 2 MiB.
Result<std::string> decode_request_body(std::string_view body_text, const ServiceProxyTexts& texts);

// POSTs the bytes to url with Content-Type and Accept: application/json.
// Errors: the client's own text when it refuses the request outright,
// texts.unreachable before the answer arrives, "Could not read the API
// response." while its body is read, texts.response_too_large, or "<api>
// API returned HTTP <n> with an invalid response." when the body is not JSON.
// `timeout` is the whole exchange's; tests shorten it.
Result<ServiceProxyReply> post_service_request(const std::string& url, std::string_view content_type,
                                               std::string bytes, const ServiceProxyTexts& texts,
                                               std::chrono::milliseconds timeout = kServiceTimeout);

// Runs the AI Wallet hand-off after a successful commit/build; blocking.
// Nothing, or the error text that replaces the reply.
using PrepareHandOff = std::function<Status(const AppHandle& app, const std::string& wallet_id,
                                            const nlohmann::json& request_body, const nlohmann::json& reply)>;

struct InscribeRequestArgs {
    std::string endpoint;
    std::string body;
    std::string content_type;
    std::optional<std::string> agent_wallet_id;
};

// The body of zantro_inscribe_request: checks, posts to the "inscriptions"
// entry + "/api/inscribe/" + endpoint and answers {status, data}.
Result<nlohmann::json> inscribe_request(const AppHandle& app, const InscribeRequestArgs& args,
                                        const PrepareHandOff& hand_off);

}  // namespace zantro::inscribe
