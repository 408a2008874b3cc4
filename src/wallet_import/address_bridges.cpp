/*
 * Runs a short web session that brings a wallet address from Chrome into the program. A start
 * function binds a server, opens its URL in Chrome and hands server and handler to a session
 * thread, then returns a waiting message, not the address. The handler serves the page and its
 * assets, then takes a POST to /import, whose body is checked, turned into a payload and passed to
 * the emit callback. Both bridges share this path and differ in assets, checks, payload and texts;
 * only the Bitcoin one carries a request ID.
 */
#include "wallet_import/address_bridges.h"

#include "common/json_decode.h"
#include "platform/browser_launch.h"
#include "wallet_import/bridge_pages.h"
#include "wallet_import/wallet_import_records.h"

#include <algorithm>

namespace zantro::wallet_import {
namespace {

BridgeResponse empty_response(unsigned status) { return BridgeResponse{.status = status, .headers = {}, .body = {}}; }

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool is_hyphenated_uuid(std::string_view text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Groups of 8-4-4-4-12 put the hyphens at 8, 13, 18 and 23 and end at 36. The version and
        // variant digits are not checked.
        const bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen_place ? text[i] != '-' : !is_hex(text[i])) return false;
    }
    return true;
}

class AddressBridgeHandler final : public BridgeHandler {
public:
    AddressBridgeHandler(AddressBridge bridge, BridgeIdentity identity, std::string request_id, EmitImport emit)
        : m_bridge(bridge), m_identity(std::move(identity)), m_request_id(std::move(request_id)),
          m_emit(std::move(emit)) {}

    std::variant<Reply, ReadBody> on_header(const RequestHeader& header) override {
        const std::string_view method(header.method_string().data(), header.method_string().size());
        const std::string_view target(header.target().data(), header.target().size());
        // The host rule covers every request, while origin and token are asked of the import POST
        // alone. A POST that fails them falls through to the 403 at the end, as does a target such
        // as /import?x=1, since the whole target is compared.
        if (!host_rule_passes(header, m_identity)) return Reply{empty_response(403)};
        if (method == "POST" && target == "/import" && origin_and_token_pass(header, m_identity)) {
            // A body announced beyond the cap is refused without reading it.
            const std::string_view length = first_header(header, "Content-Length");
            // Nineteen digits reach at most 9999999999999999999, below the 64-bit limit of
            // 18446744073709551615, so the conversion cannot overflow. A length of 8192 passes and
            // 8193 is refused; when no length is given, max_bytes below still carries the cap.
            if (!length.empty() && (length.size() > 19 || std::stoull(std::string(length)) > kMaxAddressImportBody)) {
                return Reply{empty_response(400)};
            }
            return ReadBody{.max_bytes = kMaxAddressImportBody};
        }
        if (method == "GET") {
            if (auto resource = find_resource(target)) return Reply{std::move(*resource)};
        }
        return Reply{empty_response(403)};
    }

    Reply on_body(const RequestHeader&, Result<std::string> body) override {
        if (!body) return Reply{empty_response(400)};
        auto record = decode::parse(*body, {.max_depth = kMaxImportDepth});
        if (!record) return Reply{empty_response(400)};
        nlohmann::json payload;
        // In both branches the check comes before the payload is built, so the payload functions
        // get only records that passed. The request ID goes into the Bitcoin payload alone.
        if (m_bridge == AddressBridge::bitcoin) {
            if (!check_bitcoin_address_import(*record)) return Reply{empty_response(400)};
            payload = bitcoin_address_payload(*record, m_request_id);
        } else {
            if (!check_tronlink_import(*record)) return Reply{empty_response(400)};
            payload = tronlink_payload(*record);
        }
        // Emitting comes before the reply, so the page is told "Imported" only once the callback
        // has accepted the payload.
        if (!m_emit(payload, {})) return Reply{empty_response(400)};
        return Reply{text_response(200, "Imported"), true};
    }

private:
    std::optional<BridgeResponse> find_resource(std::string_view target) const {
        const bool bitcoin = m_bridge == AddressBridge::bitcoin;
        std::string_view type;
        std::string_view body;
        if (target == "/") {
            type = kHtmlType;
            body = bitcoin ? trust_bitcoin_page() : tronlink_page();
        } else if (target == "/bridge.js") {
            type = kScriptType;
            body = bitcoin ? trust_bitcoin_script() : tronlink_script();
        } else if (target == "/logo.png" && bitcoin) {
            type = kPngType;
            body = trust_wallet_logo_png();
        } else {
            // on_header answers this with its 403; for TronLink, /logo.png ends here too.
            return std::nullopt;
        }
        return BridgeResponse{
            .status = 200,
            .headers = {{"Content-Type", type},
                        {"Cache-Control", "no-store"},
                        {"Referrer-Policy", "no-referrer"},
                        {"X-Content-Type-Options", "nosniff"},
                        {"Content-Security-Policy", bitcoin ? kBitcoinBridgePolicy : kTronLinkBridgePolicy}},
            .body = std::string(body),
        };
    }

    AddressBridge m_bridge;
    BridgeIdentity m_identity;
    std::string m_request_id;
    EmitImport m_emit;
};

Result<std::string> start_address_bridge(AddressBridge bridge, EmitImport emit, std::string request_id,
                                         std::string_view bind_failure, std::string_view status,
                                         const BridgeStartOptions& options) {
    auto bound = bind_bridge();
    if (!bound) return make_error(std::string(bind_failure));
    // Binding has to come first because the URL to open is part of the bound identity. Chrome is
    // launched before the thread starts, so a failed launch returns its own error text with no
    // session thread running.
    if (Status launched = platform::launch_chrome(bound->identity.url()); !launched) {
        return std::move(launched).take_error();
    }
    auto handler = make_address_bridge_handler(bridge, bound->identity, std::move(request_id), std::move(emit));
    Status started =
        start_session_thread(std::move(bound->server), std::move(handler), address_bridge_rules(options.clock));
    if (!started) return make_error(std::string(bind_failure));
    return std::string(status);
}

}  // namespace

// The length alone picks the form: 38 is 36 plus two braces, 45 is the nine characters of the
// prefix plus 36. Hex digits may be in either case, but the prefix must be lower case.
bool is_uuid_text(std::string_view text) {
    if (text.size() == 32) return std::all_of(text.begin(), text.end(), is_hex);
    if (text.size() == 36) return is_hyphenated_uuid(text);
    if (text.size() == 38) return text.front() == '{' && text.back() == '}' && is_hyphenated_uuid(text.substr(1, 36));
    constexpr std::string_view kUrn = "urn:uuid:";
    if (text.size() == 45) return text.starts_with(kUrn) && is_hyphenated_uuid(text.substr(kUrn.size()));
    return false;
}

SessionRules address_bridge_rules(SteadyClock clock) {
    return SessionRules{
        .expired =
            [](auto start, auto now) {
                // The cast drops fractions of a second, so 59.9 seconds elapsed count as 59.
                return std::chrono::duration_cast<std::chrono::seconds>(now - start) >= kBridgeDeadline;
            },
        .receive_failure_ends_session = false,
        .clock = std::move(clock),
    };
}

std::unique_ptr<BridgeHandler> make_address_bridge_handler(AddressBridge bridge, BridgeIdentity identity,
                                                           std::string request_id, EmitImport emit) {
    return std::make_unique<AddressBridgeHandler>(bridge, std::move(identity), std::move(request_id),
                                                  std::move(emit));
}

Result<std::string> start_bitcoin_address_bridge(EmitImport emit, std::string request_id,
                                                 BridgeStartOptions options) {
    // Checked before a port is bound or Chrome opened, so a bad ID leaves nothing to undo.
    if (!is_uuid_text(request_id)) return make_error("Invalid Bitcoin bridge request ID");
    return start_address_bridge(AddressBridge::bitcoin, std::move(emit), std::move(request_id),
                                "Cannot start Bitcoin wallet bridge",
                                "Waiting for Trust Wallet Bitcoin address approval in Chrome.", options);
}

Result<std::string> start_tronlink_bridge(EmitImport emit, BridgeStartOptions options) {
    return start_address_bridge(AddressBridge::tronlink, std::move(emit), {}, "Cannot start TRON bridge",
                                "Waiting for TronLink address approval in Chrome.", options);
}

}  // namespace zantro::wallet_import
