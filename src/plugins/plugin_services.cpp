/*
 * Runs a panel's service request, wallet session, cancel or explorer link through a chain of
 * checks that starts with the catalog entry; the first check to fail becomes the reply. Requests
 * and explorer links keep no state here. A wallet run claims the bridge, records its panel id and
 * clears the old cancel under both locks, then runs with neither held until a guard object resets
 * the state. A cancel takes the locks in the same order, so it falls before or after a whole
 * claim, and it reaches a running session through an atomic flag.
 */
#include "plugins/plugin_services.h"

#include "common/poisonable_mutex.h"
#include "inscribe/inscribe_service.h"
#include "inscribe/wallet_bridge_session.h"
#include "platform/browser_launch.h"
#include "plugins/plugin_service_catalog.h"

#include <algorithm>
#include <atomic>
#include <deque>

namespace zantro::plugins {
namespace {

constexpr inscribe::ServiceProxyTexts kPluginTexts{
    .request_too_large = "Plugin service request is too large.",
    .response_too_large = "Plugin service response is too large.",
    .unreachable = "Could not reach the Vorlix Plugin API. You can retry this step.",
    .api_name = "Plugin",
};

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_hex_text(std::string_view text, std::size_t size) {
    return text.size() == size && std::all_of(text.begin(), text.end(), is_hex);
}

// The plug-in bridge's own state. Lock order: the closed-sessions lock
// first, then the session lock.
std::atomic<bool> g_session_open{false};
// Left as it is when a run ends; the next claim clears it.
std::atomic<bool> g_cancel{false};
PoisonableMutex g_session_lock{std::string(kBridgeBusy)};
std::optional<std::string> g_current_session;  // under g_session_lock
PoisonableMutex g_closed_lock{std::string(kBridgeBusy)};
std::deque<std::string> g_closed_sessions;  // under g_closed_lock, oldest first

// The id goes before the flag: were the flag dropped first, a new run could claim the bridge and
// store its id, and this call would then erase it, so that run's cancel would no longer match. If
// the lock fails, the flag is still dropped.
void reset_wallet_bridge_session() {
    if (auto guard = g_session_lock.lock(); guard) g_current_session.reset();
    g_session_open.exchange(false);
}

// Ends the session state however the run ends.
class SessionReset {
public:
    SessionReset() = default;
    SessionReset(const SessionReset&) = delete;
    SessionReset& operator=(const SessionReset&) = delete;
    ~SessionReset() { reset_wallet_bridge_session(); }
};

// Compares the text's digest with the one in the entry. The size is checked first, so oversized
// text is not hashed, and an entry without the member, such as "zantro-ai", matches nothing.
bool trusted_asset(const nlohmann::json& entry, const char* member, std::string_view text, std::size_t limit) {
    if (text.size() > limit) return false;
    const auto found = entry.find(member);
    return found != entry.end() && found->is_string() && found->get<std::string>() == sha256_hex(text);
}

}  // namespace

bool plugin_bridge_session_open() { return g_session_open.load(); }

Result<nlohmann::json> plugin_request(const PluginRequestArgs& args, std::chrono::milliseconds timeout) {
    auto entry = lookup_plugin_service(args.plugin_id);
    if (!entry) return std::move(entry).take_error();
    const auto endpoints = entry->find("endpoints");
    if (endpoints == entry->end() || !endpoints->is_array()) return make_error("Invalid service endpoints.");
    // Names match whole: "commit/build" passes, "commit" does not, and the empty list of
    // "zantro-ai" refuses every name.
    const bool listed = std::any_of(endpoints->begin(), endpoints->end(), [&](const nlohmann::json& name) {
        return name.is_string() && name.get<std::string>() == args.endpoint;
    });
    if (!listed) return make_error("Unsupported plugin service operation.");
    if (auto rule = inscribe::check_body_rule(args.body, args.content_type, args.endpoint == "prepare"); !rule) {
        return std::move(rule).take_error();
    }
    auto bytes = inscribe::decode_request_body(args.body, kPluginTexts);
    if (!bytes) return std::move(bytes).take_error();
    const auto base = entry->find("baseUrl");
    if (base == entry->end() || !base->is_string()) return make_error("Invalid plugin service URL.");
    auto reply = inscribe::post_service_request(base->get<std::string>() + args.endpoint, args.content_type,
                                                std::move(bytes).value(), kPluginTexts, timeout);
    if (!reply) return std::move(reply).take_error();
    return inscribe::to_json(*reply);
}

Result<nlohmann::json> plugin_wallet(const PluginWalletArgs& args, const PluginWalletOptions& options) {
    auto entry = lookup_plugin_service(args.plugin_id);
    if (!entry) return std::move(entry).take_error();
    if (!trusted_asset(*entry, "walletHtmlSha256", args.html, kMaxWalletPageBytes) ||
        !trusted_asset(*entry, "walletScriptSha256", args.script, kMaxWalletScriptBytes)) {
        return make_error(std::string(kUntrustedWalletAssets));
    }
    if (!is_hex_text(args.session_id, 32)) return make_error(std::string(kInvalidPanelSession));
    if (auto checked = inscribe::check_bridge_wallet_request(args.request); !checked) {
        return std::move(checked).take_error();
    }
    {
        // Held until the claim is complete, so a panel cannot be closed between this check and the
        // recording of its id.
        auto closed = g_closed_lock.lock();
        if (!closed) return make_error(std::string(kBridgeBusy));
        if (std::find(g_closed_sessions.begin(), g_closed_sessions.end(), args.session_id) != g_closed_sessions.end()) {
            return make_error(std::string(kPanelClosed));
        }
        bool expected = false;
        // Test and claim are one atomic step, because the reset of an ending run changes the flag
        // without the closed-sessions lock.
        if (!g_session_open.compare_exchange_strong(expected, true)) return make_error(std::string(kPluginSessionOpen));
        auto session = g_session_lock.lock();
        if (!session) {
            // The flag is already claimed but the reset object does not exist yet, so the claim is
            // given back by hand.
            reset_wallet_bridge_session();
            return make_error(std::string(kBridgeBusy));
        }
        g_current_session = args.session_id;
        // Drops a cancel left from an earlier run. This happens under the session lock, so a
        // cancel for this id cannot be wiped by it.
        g_cancel.store(false);
    }
    // Created after the claim: a refused call that returns earlier must not reset the session of
    // the run that holds the bridge.
    const SessionReset reset;
    if (options.before_bind) options.before_bind();
    // A cancel that came before the server exists ends the session here: no
    // port is bound and Chrome is not opened.
    if (g_cancel.load()) return make_error(std::string(inscribe::kWalletRequestCancelled));
    return inscribe::run_wallet_bridge_session(inscribe::WalletBridgeSession{
        .request = args.request,
        .page_template = args.html,
        .script = args.script,
        .cancelled = [] { return g_cancel.load(); },
        .expired_text = std::string(kPluginSessionExpired),
        .open_browser = options.open_browser,
        .clock = options.clock,
        .deadline = options.deadline,
    });
}

Status plugin_cancel_wallet(std::string_view plugin_id, std::string_view session_id, bool close_session) {
    if (auto entry = lookup_plugin_service(plugin_id); !entry) return std::move(entry).take_error();
    auto closed = g_closed_lock.lock();
    if (!closed) return make_error(std::string(kBridgeBusy));
    const std::string id(session_id);
    // A repeated close adds nothing, so one panel takes one slot; at 128 ids the oldest makes room
    // for the new one.
    if (close_session && std::find(g_closed_sessions.begin(), g_closed_sessions.end(), id) == g_closed_sessions.end()) {
        if (g_closed_sessions.size() >= kMaxClosedPanelSessions) g_closed_sessions.pop_front();
        g_closed_sessions.push_back(id);
    }
    auto session = g_session_lock.lock();
    if (!session) return make_error(std::string(kBridgeBusy));
    // With no session, or another panel's, the call succeeds without effect.
    if (g_current_session && *g_current_session == id) g_cancel.exchange(true);
    return {};
}

Status plugin_explorer(std::string_view plugin_id, std::string_view txid,
                       const std::function<Status(const std::string& url)>& open_browser) {
    auto entry = lookup_plugin_service(plugin_id);
    if (!entry) return std::move(entry).take_error();
    // Checked before the id joins the URL, so no slash or query sign can enter through it.
    if (!is_hex_text(txid, 64)) return make_error("Invalid Bitcoin transaction ID.");
    const auto base = entry->find("explorerBaseUrl");
    if (base == entry->end() || !base->is_string()) return make_error("Explorer unavailable.");
    const std::string url = base->get<std::string>() + std::string(txid);
    if (open_browser) return open_browser(url);
    return platform::launch_chrome(url);
}

}  // namespace zantro::plugins
