// What every loopback bridge shares: the fixed response headers and content
// security policies, the page template fill, the host, origin and token rules,
// and one HTTP/1.1 server on 127.0.0.1 (Boost.Beast) that runs a bridge
// session on the calling thread, one request at a time, until its handler
// accepts an import, its deadline passes or (where the bridge says so) it can
// no longer accept connections. The wallet import bridge and the Bitcoin
// address and TronLink bridges are built on it; the inscription Wallet Bridge
// reuses fill_bridge_page_template.
#pragma once

#include "common/result.h"

#include <boost/beast/http/fields.hpp>
#include <boost/beast/http/message.hpp>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace zantro::wallet_import {

inline constexpr std::string_view kBridgeVersion = "0.1.0";

inline constexpr std::string_view kHtmlType = "text/html; charset=utf-8";
inline constexpr std::string_view kScriptType = "text/javascript; charset=utf-8";
inline constexpr std::string_view kPngType = "image/png";
inline constexpr std::string_view kTextType = "text/plain; charset=UTF-8";

inline constexpr std::string_view kImportPagePolicy =
    "default-src 'none'; script-src 'self'; style-src 'unsafe-inline'; img-src 'self'; connect-src 'self'; "
    "base-uri 'none'; form-action 'none'";
inline constexpr std::string_view kBitcoinBridgePolicy =
    "default-src 'none'; img-src 'self'; script-src 'self'; style-src 'unsafe-inline'; connect-src 'self'; "
    "base-uri 'none'; form-action 'none'";
inline constexpr std::string_view kTronLinkBridgePolicy =
    "default-src 'none'; script-src 'self'; style-src 'unsafe-inline'; connect-src 'self'; base-uri 'none'; "
    "form-action 'none'";

// The request header that carries the session token (names are matched
// without regard to case).
inline constexpr std::string_view kTokenHeader = "X-Vorlix-Token";

// How long a bridge session waits for its import, and the slot in which it
// waits for the next request before it looks at the clock again.
inline constexpr std::chrono::seconds kBridgeDeadline{300};
inline constexpr std::chrono::milliseconds kWaitSlot{200};

// The template with every "{{VERSION}}" replaced by the bridge version, then
// every "{{LINKS}}" by nothing; nothing else changes. Any thread.
std::string fill_bridge_page_template(std::string_view page_template);

// Replaces every occurrence of `placeholder` in `text`.
std::string replace_all(std::string text, std::string_view placeholder, std::string_view value);

// The port, host, origin and token of one bridge session; read-only once the
// session has started.
struct BridgeIdentity {
    std::uint16_t port = 0;
    std::string host;    // "127.0.0.1:<port>"
    std::string origin;  // "http://127.0.0.1:<port>"
    std::string token;   // fresh random UUID v4
    // origin + "/#" + token + suffix
    std::string url(std::string_view fragment_suffix = {}) const;
};

using RequestHeader = boost::beast::http::request_header<>;

// The value of the first header named `name` (any case), or empty when absent.
std::string_view first_header(const RequestHeader& header, std::string_view name);
// Host rule: the first Host header equals "127.0.0.1:<port>" byte for byte.
bool host_rule_passes(const RequestHeader& header, const BridgeIdentity& identity);
// Origin and token rules: the first Origin header equals the origin and the
// first token header equals the token, both byte for byte.
bool origin_and_token_pass(const RequestHeader& header, const BridgeIdentity& identity);
// The request target up to, not including, the first "?".
std::string_view target_path(const RequestHeader& header);

struct BridgeResponse {
    unsigned status = 200;
    // Sent in this order, before Content-Length.
    std::vector<std::pair<std::string_view, std::string_view>> headers;
    std::string body;
};

// A text answer: the status, Content-Type text/plain and the text.
BridgeResponse text_response(unsigned status, std::string_view text);

// What a bridge does with requests. Called on the session's thread only.
class BridgeHandler {
public:
    struct Reply {
        BridgeResponse response;
        bool ends_session = false;  // the accepted import: answer, then close the bridge
    };
    // Read the body, at most `max_bytes`, then call on_body.
    struct ReadBody {
        std::uint64_t max_bytes = 0;
        // When set, told on the session thread after each read of a body that
        // announced its length how much of it has come: the first `size`
        // bytes at `data` are final. The buffer is taken at the announced
        // length before the first read, so `data` stays the same for the
        // whole body and later becomes the text on_body gets. Lets a handler
        // check a long body while the rest of it is still arriving. Told
        // (nullptr, 0) before the connection lets go of the buffer: by the
        // time that call returns, nothing may read it.
        std::function<void(const char* data, std::size_t size)> on_progress;
    };

    virtual ~BridgeHandler() = default;
    // Called once a request's header has arrived and before any body byte is
    // read.
    virtual std::variant<Reply, ReadBody> on_header(const RequestHeader& header) = 0;
    // The body as read, or the reason reading it failed (too long, cut off).
    virtual Reply on_body(const RequestHeader& header, Result<std::string> body) = 0;
};

using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;

struct SessionRules {
    // Whether the session is over, from the moment its loop began and now.
    std::function<bool(std::chrono::steady_clock::time_point start, std::chrono::steady_clock::time_point now)>
        expired;
    // A failed accept ends the session, or is retried once the current wait
    // slot is over (so a failure that repeats at once does not spin).
    bool receive_failure_ends_session = true;
    // The source of "now"; tests move it forward instead of waiting.
    SteadyClock clock = [] { return std::chrono::steady_clock::now(); };
    // Told the system's reason when a failed accept ends the session.
    std::function<void(const std::string& reason)> on_receive_failure;
    // How long a connection may stay silent while its next request head is
    // awaited (and while an answer is written) before it is closed.
    std::chrono::milliseconds connection_idle = std::chrono::seconds(60);
};

// A server bound to 127.0.0.1 with a port the system chose. Created on the
// start command's thread, then moved to the session's thread, which calls
// serve() once.
class LoopbackServer {
public:
    // Fails with the system's reason.
    static Result<std::unique_ptr<LoopbackServer>> bind();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    std::uint16_t port() const;
    // Serves until the handler ends the session, `rules.expired` or a receive
    // failure that ends it; then closes the listening socket and every
    // connection, so the port refuses connections once this returns.
    void serve(BridgeHandler& handler, const SessionRules& rules);

    struct Impl;

private:
    explicit LoopbackServer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

// Binds a server and makes the session's identity (port, host, origin, token).
struct BoundBridge {
    std::unique_ptr<LoopbackServer> server;
    BridgeIdentity identity;
};
Result<BoundBridge> bind_bridge();

// Starts the session thread that owns the server and the handler and serves
// until the session ends. Fails with the system's reason when no thread can be
// made.
Status start_session_thread(std::unique_ptr<LoopbackServer> server, std::unique_ptr<BridgeHandler> handler,
                            SessionRules rules);

// Sends the import event; false when it could not be sent. Called on a
// session thread. json_text is the payload exactly as it arrived and was
// checked, when it came as one JSON text (empty otherwise): a record of many
// megabytes then goes on to the page without being written out again, and
// without a copy, as it is handed over. With a text, `payload` holds only the
// record's top level (arrays and objects in it empty): the text is the event.
using EmitImport = std::function<bool(const nlohmann::json& payload, std::string json_text)>;

}  // namespace zantro::wallet_import
