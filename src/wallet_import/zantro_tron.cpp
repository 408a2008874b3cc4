/*
 * Fetches one page of TRON tokens or one native balance over HTTP and checks the answer before
 * handing it on. Both loaders go through the same stages: test the arguments, resolve the endpoint
 * base, build the request, turn a failed transfer into a fixed sentence, then parse and check the
 * JSON. Neither keeps anything between calls, so a caller pages through an inventory by passing
 * the next start itself.
 */
#include "wallet_import/zantro_tron.h"

#include "common/endpoints.h"
#include "wallet_import/chain_request.h"
#include "wallet_import/wallet_import_records.h"

#include <algorithm>
#include <string_view>

namespace zantro::wallet_import {
namespace {

constexpr std::uint32_t kTronPageSize = 50;
// Together with the page size this makes 9950 the highest accepted start, since 9999 is not a
// multiple of 50.
constexpr std::uint32_t kMaxTronStart = 9999;
constexpr std::size_t kMaxTronscanKey = 4096;
// 64 hexadecimal digits are 256 bits, the width of an EVM word.
constexpr std::size_t kMaxQuantityDigits = 64;



}  // namespace

Result<nlohmann::json> load_tron_nft_page(const TronNftPageRequest& request) {
    // start must lie on a page boundary: 100 passes, while 75 is refused because 75 % 50 is 25.
    if (!is_tron_address(request.owner) || request.start > kMaxTronStart || request.start % kTronPageSize != 0) {
        return make_error("Invalid TRON inventory request");
    }
    // The check and the request header both use the trimmed key, so the two cannot disagree about
    // what is sent.
    const std::string_view key = trim_ascii(request.api_key);
    if (!is_visible_ascii_key(key, kMaxTronscanKey)) {
        return make_error("Enter your TRONSCAN API key in Wallet Bridge / APIs.");
    }
    auto base = endpoints::base_url(endpoints::kTronscan);
    // Parsing the base up front gives an unusable one its own sentence before anything is added to
    // it.
    if (!base || !http::parse_url(*base)) return make_error("Invalid API URL");

    const std::string start = std::to_string(request.start);
    const std::string limit = std::to_string(kTronPageSize);
    std::string url = *base;
    if (!request.contract) {
        url += "/api/account/tokens?" + form_query({{"address", request.owner},
                                                    {"show", "3"},
                                                    {"hidden", "1"},
                                                    {"start", start},
                                                    {"limit", limit}});
    } else {
        // Tested here and not with the other arguments because the contract is optional; it still
        // happens before the request is sent.
        if (!is_tron_address(*request.contract)) return make_error("Invalid TRC-721 contract");
        url += "/api/trc721/token?" + form_query({{"contract", *request.contract},
                                                  {"ownerAddress", request.owner},
                                                  {"sort", "tokenId"},
                                                  {"start", start},
                                                  {"limit", limit}});
    }

    http::Request get{.url = std::move(url), .headers = {{"TRON-PRO-API-KEY", std::string(key)}}};
    const ChainReply reply = send_chain_request(std::move(get), kMaxTronscanPageBytes);
    // Only ok leaves this switch without returning, so the parsing below never sees the body of a
    // failed transfer.
    switch (reply.outcome) {
    case ChainOutcome::ok: break;
    case ChainOutcome::bad_url: return make_error("Invalid API URL");
    case ChainOutcome::timed_out:
    case ChainOutcome::unreachable: return make_error("TRONSCAN request failed");
    case ChainOutcome::bad_status:
        return make_error("TRONSCAN returned HTTP " + std::to_string(reply.status) +
                          ". Check the API key and rate limit.");
    case ChainOutcome::too_large: return make_error("TRONSCAN response is too large");
    case ChainOutcome::read_failed: return make_error("Cannot read TRONSCAN response");
    }

    // With exceptions off, malformed text yields a discarded value, which the next line turns into
    // an error.
    auto value = nlohmann::json::parse(reply.body, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return make_error("Invalid TRONSCAN JSON");
    // Only an integer 200: 200.0 or "200" is not the answer this reads.
    const auto code = value.is_object() ? value.find("code") : value.end();
    // For a value that is not an object, end() stands in for the missing key, so both cases fail
    // the same comparison. That comparison must precede the dereference of either iterator.
    const auto data = value.is_object() ? value.find("data") : value.end();
    const bool code_ok = code != value.end() && code->is_number_integer() && code->get<std::int64_t>() == 200;
    if (!code_ok || data == value.end() || !data->is_array()) {
        return make_error("TRONSCAN returned an invalid inventory response");
    }
    // The entries inside data have not been examined, so the caller has to check each one it
    // reads.
    return value;
}

Result<std::string> load_robinhood_balance(const std::string& api_key, const std::string& owner) {
    const std::string_view key = trim_ascii(api_key);
    if (!is_alchemy_key(key)) return make_error("Enter a valid Alchemy API key in Settings.");
    if (!is_evm_address(owner)) return make_error("Invalid Robinhood Chain wallet address.");
    auto base = endpoints::base_url(endpoints::kAlchemyRobinhood);
    if (!base) return make_error("Could not initialize the Robinhood Chain API client.");

    // ordered_json keeps the keys in the order written. The inner pair becomes the array [owner,
    // "latest"] and not an object, because its elements are plain strings.
    const nlohmann::ordered_json call = {
        {"jsonrpc", "2.0"}, {"id", 1}, {"method", "eth_getBalance"}, {"params", {owner, "latest"}}};
    // This API takes the key as part of the URL path, so the whole URL is as sensitive as the key
    // and must stay out of error texts.
    http::Request post{
        .method = "POST",
        .url = *base + "/v2/" + std::string(key),
        .headers = {{"Content-Type", "application/json"}},
        .body = call.dump(),
    };
    const ChainReply reply = send_chain_request(std::move(post), kMaxRobinhoodReplyBytes);
    switch (reply.outcome) {
    case ChainOutcome::ok: break;
    case ChainOutcome::bad_url: return make_error("Could not initialize the Robinhood Chain API client.");
    case ChainOutcome::timed_out:
    case ChainOutcome::unreachable: return make_error("Zantro could not reach the Robinhood Chain API.");
    case ChainOutcome::bad_status:
        return make_error("Robinhood Chain API returned HTTP " + std::to_string(reply.status) + ".");
    case ChainOutcome::too_large:
    case ChainOutcome::read_failed: return make_error("Could not read the Robinhood Chain response.");
    }

    auto value = nlohmann::json::parse(reply.body, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return make_error("Invalid JSON returned by the Robinhood Chain API.");
    // A JSON-RPC error reply has no result member, so it ends in the same sentence as a result of
    // the wrong type.
    const auto result = value.is_object() ? value.find("result") : value.end();
    if (result == value.end() || !result->is_string()) return make_error("Robinhood Chain did not return a valid balance.");
    const std::string& quantity = result->get_ref<const std::string&>();
    // The size counts the prefix: at least 3 for "0x" and one digit, at most 2 + 64 = 66. So "0x0"
    // passes and "0x" alone is refused. The lower limit also keeps begin() + 2 inside the text.
    const bool valid = quantity.size() >= 3 && quantity.size() <= 2 + kMaxQuantityDigits && quantity.starts_with("0x") &&
                       std::all_of(quantity.begin() + 2, quantity.end(), is_hex);
    if (!valid) return make_error("Robinhood Chain did not return a valid balance.");
    // "0x1bc" comes back as "1bc", which is 444. The digits stay text because a 256-bit quantity
    // need not fit a built-in integer.
    return quantity.substr(2);
}

}  // namespace zantro::wallet_import
