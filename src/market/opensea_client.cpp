/*
 * Performs one authenticated GET and reduces its outcome to parsed JSON or a fixed sentence. The
 * key is loaded first, then the base address is looked up and the request sent. A failed exchange
 * is sorted by whether the reply's head had arrived, a finished one by its status, and only a 2xx
 * body is parsed. The NFT lookup builds on this and unwraps one object from the reply.
 */
#include "market/opensea_client.h"

#include "common/endpoints.h"
#include "common/http_client.h"
#include "common/json_decode.h"
#include "market/opensea_key.h"

namespace zantro::market {

std::string opensea_status_text(long status) {
    return "OpenSea request failed (HTTP " + std::to_string(status) + ")";
}

Result<nlohmann::json> opensea_get(const AppHandle& app, std::string_view path, std::chrono::milliseconds deadline) {
    // Loaded anew for each call, so a key saved or deleted meanwhile counts from the next request.
    // Without a key nothing is sent.
    auto key = load_opensea_key(app);
    if (!key) return std::move(key).take_error();
    // The base comes only from the endpoint table, never from a caller, so
    // the key cannot be sent anywhere else.
    auto base = endpoints::base_url(endpoints::kOpenSea);
    if (!base) return make_error(std::string(kOpenSeaClientFailed));

    // Separates a failure to reach the service, reported with its cause, from a failure while the
    // body was being read.
    bool head_arrived = false;
    const http::Request request{
        .url = *base + std::string(path),
        .headers = {{"x-api-key", *key}, {"accept", "application/json"}},
        .timeout = deadline,
        .max_response_bytes = kMaxOpenSeaReplyBytes,
        .follow_redirects = false,
        // Only a 2xx body is read; any other status ends the exchange at its head.
        .on_head =
            [&head_arrived](const http::Response& head) {
                head_arrived = true;
                return head.status >= 200 && head.status <= 299;
            },
    };
    auto response = http::send(request);
    if (!response) {
        if (!head_arrived) return make_error(std::string(kOpenSeaNetworkError) + response.error());
        // The size failure is recognised by its exact text, so this limit must be the one given in
        // the request.
        if (response.error() == http::response_too_large_text(kMaxOpenSeaReplyBytes)) {
            return make_error(std::string(kOpenSeaTooLarge));
        }
        return make_error(std::string(kOpenSeaUnreadable));
    }

    const long status = response->status;
    if (status == 401 || status == 403) return make_error(std::string(kOpenSeaDenied));
    if (status == 404) return make_error(std::string(kOpenSeaNotFound));
    if (status == 429) return make_error(std::string(kOpenSeaRateLimited));
    // Redirects are not followed, so a 302 also ends here, as "OpenSea request failed (HTTP 302)".
    if (status < 200 || status > 299) return make_error(opensea_status_text(status));

    // The shared parser reads the whole body: a NUL does not end it early.
    auto parsed = decode::parse(response->body);
    if (!parsed) return make_error(std::string(kOpenSeaInvalidJson));
    return std::move(*parsed);
}

Result<nlohmann::json> nft_metadata_from_response(const AppHandle& app, std::string_view chain,
                                                  std::string_view contract, std::string_view token_id) {
    const std::string path = "/api/v2/chain/" + std::string(chain) + "/contract/" + std::string(contract) +
                             "/nfts/" + std::string(token_id);
    auto reply = opensea_get(app, path);
    if (!reply) return reply;
    auto found = reply->find("nft");
    // A missing, null or non-object "nft" gives the same answer.
    if (found == reply->end() || !found->is_object()) return make_error(std::string(kNoNftMetadata));
    return std::move(*found);
}

}  // namespace zantro::market
