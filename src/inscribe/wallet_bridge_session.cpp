/*
 * Runs one exchange with a browser page over a loopback server: binds it, opens its address,
 * answers the page's requests and turns the posted JSON into a Result. The handler decides each
 * request in on_header from its head alone, and asks for a body just for a result post that passed
 * every check. on_body stores the outcome, which run_wallet_bridge_session looks at first once
 * serving stops, before a receive failure, a cancel or the expiry. The session does not call
 * check_bridge_wallet_request itself, so the caller has to run it beforehand.
 */
#include "inscribe/wallet_bridge_session.h"

#include "common/json_decode.h"
#include "platform/browser_launch.h"

#include <optional>

namespace zantro::inscribe {
namespace {

using wallet_import::BridgeHandler;
using wallet_import::BridgeIdentity;
using wallet_import::BridgeResponse;
using wallet_import::RequestHeader;

constexpr std::string_view kConnect = "connect";
constexpr std::string_view kSign = "sign";

bool non_empty_text(const nlohmann::json& object, std::string_view key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() && !found->get_ref<const std::string&>().empty();
}

BridgeResponse empty_response(unsigned status) { return BridgeResponse{.status = status, .headers = {}, .body = {}}; }

// Shared by the page, the script and the pending request. no-store keeps the wallet request out of
// the browser's cache, and nosniff holds the browser to the type given here.
BridgeResponse asset_response(std::string_view type, std::string body) {
    return BridgeResponse{.status = 200,
                          .headers = {{"Content-Type", type},
                                      {"Cache-Control", "no-store"},
                                      {"Referrer-Policy", "no-referrer"},
                                      {"X-Content-Type-Options", "nosniff"},
                                      {"Content-Security-Policy", kWalletBridgePolicy}},
                          .body = std::move(body)};
}

// "<digits>" or "+<digits>" within 1..2 MiB.
bool content_length_passes(std::string_view value) {
    if (value.starts_with('+')) value.remove_prefix(1);
    // The limit, 2,097,152, has seven digits. Capping the text at eight keeps the sum at
    // 99,999,999 or less, so it cannot overflow; the price is that "000000001" is refused although
    // its value is 1.
    if (value.empty() || value.size() > 8) return false;
    std::size_t length = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return false;
        length = length * 10 + static_cast<std::size_t>(c - '0');
    }
    return length >= 1 && length <= kMaxWalletResultBytes;
}

// Answers the requests of one session. It holds a reference to the session, which must outlive it,
// while the filled page and the request's JSON text are made once in the constructor and copied
// into each response.
class WalletBridgeHandler : public BridgeHandler {
public:
    WalletBridgeHandler(const WalletBridgeSession& session, BridgeIdentity identity)
        : m_session(session),
          m_identity(std::move(identity)),
          m_page(wallet_import::fill_bridge_page_template(session.page_template)),
          m_request(session.request.dump()) {}

    std::optional<Result<nlohmann::json>>& outcome() { return m_outcome; }

    std::variant<Reply, ReadBody> on_header(const RequestHeader& header) override {
        // Comes before all routing, so a request that fails the host rule does not even get the
        // page or the script.
        if (!wallet_import::host_rule_passes(header, m_identity)) return Reply{empty_response(403)};
        const auto target_view = header.target();
        const std::string_view target(target_view.data(), target_view.size());
        // Presence is tested apart from the value, so a request without the header cannot match
        // through whatever first_header gives for a missing one. The page and the script are
        // served without a token, because a browser's own page and script loads cannot carry a
        // custom header.
        const bool token_valid = header.find(beast_name(wallet_import::kTokenHeader)) != header.end() &&
                                 wallet_import::first_header(header, wallet_import::kTokenHeader) == m_identity.token;
        const auto method = header.method();
        namespace http = boost::beast::http;

        // A post without a valid token matches no route and falls through to the final 403, the
        // same answer an unknown address gets.
        if (method == http::verb::post && target == "/result" && token_valid) {
            const bool origin_ok = header.find(http::field::origin) != header.end() &&
                                   wallet_import::first_header(header, "Origin") == m_identity.origin;
            if (!origin_ok) return Reply{empty_response(403)};
            const std::string_view length = wallet_import::first_header(header, "Content-Length");
            const std::string_view type = wallet_import::first_header(header, "Content-Type");
            // Judged from the head, so a declared length over the limit is refused before the body
            // is read. The type is matched as a prefix, which lets "application/json;
            // charset=utf-8" through.
            if (!content_length_passes(length) || !type.starts_with(kJsonType)) return Reply{empty_response(400)};
            return ReadBody{.max_bytes = kMaxWalletResultBytes + 1};
        }
        if (method == http::verb::get && target == "/bridge.js") {
            return Reply{asset_response(wallet_import::kScriptType, m_session.script)};
        }
        if (method == http::verb::get && target == "/request" && token_valid) {
            return Reply{asset_response(kJsonType, m_request)};
        }
        if (method == http::verb::get && target == "/") {
            return Reply{asset_response(wallet_import::kHtmlType, m_page)};
        }
        return Reply{empty_response(403)};
    }

    // Every path stores an outcome before it replies, whether the read failed, the text was not
    // JSON, or the wallet agreed or declined.
    Reply on_body(const RequestHeader&, Result<std::string> body) override {
        if (!body) {
            m_outcome = make_error(body.error());
            return Reply{empty_response(500), true};
        }
        auto posted = decode::parse(*body);
        if (!posted) {
            m_outcome = make_error(std::string(kInvalidWalletResponse));
            return Reply{empty_response(500), true};
        }
        const nlohmann::json& value = *posted;
        const auto ok = value.is_object() ? value.find("ok") : value.end();
        // Only a boolean true counts as success: {"ok":1} and {"ok":"true"} are treated as
        // declined, and so is valid JSON that is no object, such as []. On success the whole
        // posted object becomes the result, including its ok member.
        if (value.is_object() && ok != value.end() && ok->is_boolean() && ok->get<bool>()) {
            m_outcome = value;
        } else {
            const auto error = value.is_object() ? value.find("error") : value.end();
            // {"ok":false,"error":"No funds"} gives the error "No funds"; a missing or non-string
            // error gives the fixed declined sentence.
            m_outcome = make_error(error != value.end() && error->is_string() ? error->get<std::string>()
                                                                              : std::string(kWalletRequestDeclined));
        }
        // The 200 tells the page that its post arrived, even when the wallet declined.
        return Reply{wallet_import::text_response(200, "Received"), true};
    }

private:
    // Beast's string_view may be a type of its own, so the view is rebuilt from pointer and
    // length. It does not own the text.
    static boost::beast::string_view beast_name(std::string_view name) { return {name.data(), name.size()}; }

    const WalletBridgeSession& m_session;
    BridgeIdentity m_identity;
    std::string m_page;
    std::string m_request;
    std::optional<Result<nlohmann::json>> m_outcome;
};

}  // namespace

Status check_bridge_wallet_request(const nlohmann::json& request) {
    const auto action = request.is_object() ? request.find("action") : request.end();
    const bool known = action != request.end() && action->is_string() &&
                       (*action == kConnect || *action == kSign);
    // Measured on the same compact dump that the handler later serves at /request. The test for a
    // known action comes first, so other requests are not serialised at all.
    if (!known || request.dump().size() > kMaxWalletRequestBytes) return make_error(std::string(kInvalidWalletRequest));
    if (*action == kSign) {
        const auto inputs = request.find("signInputs");
        if (!non_empty_text(request, "psbt") || inputs == request.end() || !inputs->is_object() ||
            !non_empty_text(request, "paymentAddress")) {
            return make_error(std::string(kMissingSignFields));
        }
    }
    return {};
}

Result<nlohmann::json> run_wallet_bridge_session(const WalletBridgeSession& session) {
    auto bound = wallet_import::bind_bridge();
    if (!bound) return std::move(bound).take_error();

    const auto open = session.open_browser ? session.open_browser
                                           : [](const std::string& url) { return platform::launch_chrome(url); };
    // The address comes from the bound identity, so binding has to come first. If the browser
    // cannot be opened, the session ends here without serving anything.
    if (auto opened = open(bound->identity.url()); !opened) return std::move(opened).take_error();

    WalletBridgeHandler handler(session, bound->identity);
    std::optional<std::string> receive_failure;
    const auto deadline = session.deadline;
    const wallet_import::SessionRules rules{
        .expired = [&](auto start, auto now) { return session.cancelled() || now - start >= deadline; },
        .receive_failure_ends_session = true,
        .clock = session.clock,
        .on_receive_failure = [&](const std::string& reason) { receive_failure = reason; },
        // Connections keep the server's own idle limit: the 200 ms slot only
        // paces the look at the clock and the cancel flag. A browser on a
        // busy machine can take longer than a slot between opening its
        // connection and sending the head, or between two requests on one
        // kept-alive connection, and a connection closed under it fails
        // the page's load.
    };
    bound->server->serve(handler, rules);
    // Dropped by hand while the handler and the locals captured by the rules still exist. Left to
    // scope exit, the server would go after them, since it was declared first.
    bound->server.reset();

    // The order settles ties: an answer that has arrived wins over a cancel raised at the same
    // moment, and a listening failure is reported ahead of both cancel and expiry. What remains
    // after these checks is taken as the deadline.
    if (handler.outcome()) return std::move(*handler.outcome());
    if (receive_failure) return make_error(*receive_failure);
    if (session.cancelled()) return make_error(std::string(kWalletRequestCancelled));
    return make_error(session.expired_text);
}

}  // namespace zantro::inscribe
