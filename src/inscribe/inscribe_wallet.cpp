/*
 * Routes one JSON wallet command by its action string to agent signing, File Box loading or a
 * browser bridge session, and opens a transaction's explorer page. The bridge path checks the
 * request, claims a process-wide flag, lowers the cancel flag and then blocks until the session
 * ends. A second bridge call in that time fails at once instead of waiting. The other actions
 * leave the flag alone, so they can run beside an open session.
 */
#include "inscribe/inscribe_wallet.h"

#include "app/wallet_cancel_flag.h"
#include "inscribe/agent_inscribe_jobs.h"
#include "inscribe/inscribe_bridge_assets.h"
#include "inscribe/inscribe_service.h"
#include "inscribe/inscription_sources.h"
#include "inscribe/wallet_bridge_session.h"
#include "platform/browser_launch.h"

#include <algorithm>
#include <atomic>

namespace zantro::inscribe {
namespace {

std::atomic<bool> g_session_open{false};

// Clears the session flag however the session ends.
class SessionFlag {
public:
    SessionFlag() = default;
    SessionFlag(const SessionFlag&) = delete;
    SessionFlag& operator=(const SessionFlag&) = delete;
    ~SessionFlag() { g_session_open.store(false); }
};

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

Result<nlohmann::json> run_bridge(const nlohmann::json& request, const InscribeWalletOptions& options) {
    if (auto checked = check_bridge_wallet_request(request); !checked) return std::move(checked).take_error();
    bool expected = false;
    if (!g_session_open.compare_exchange_strong(expected, true)) return make_error(std::string(kSessionAlreadyOpen));
    // Declared only once the exchange has succeeded. Its destructor stores false, so an instance
    // on the refused path would free the flag while another call's session still runs.
    const SessionFlag flag;
    // A cancel left raised from before would end this session at its first check. Lowering it
    // after the flag is won keeps a refused second call from wiping a cancel meant for the running
    // session.
    app::lower_inscribe_wallet_cancel();
    return run_wallet_bridge_session(WalletBridgeSession{
        .request = request,
        .page_template = std::string(inscribe_bridge_page_template()),
        .script = std::string(inscribe_bridge_script()),
        .cancelled = [] { return app::inscribe_wallet_cancel_raised(); },
        .expired_text = std::string(kInscribeSessionExpired),
        .open_browser = options.open_browser,
        .clock = options.clock,
    });
}

}  // namespace

bool inscribe_bridge_session_open() { return g_session_open.load(); }

Result<nlohmann::json> inscribe_wallet(const AppHandle& app, const nlohmann::json& request,
                                       const InscribeWalletOptions& options) {
    // Stays empty for a non-object or a missing or non-string action, which then matches no branch
    // and ends in kInvalidWalletRequest.
    std::string action;
    if (request.is_object()) {
        const auto found = request.find("action");
        if (found != request.end() && found->is_string()) action = found->get<std::string>();
    }
    // The command body already runs on the blocking pool, so the AI Wallet and
    // File Box work runs here directly.
    if (action == "agent-connect" || action == "agent-sign") return sign_agent_inscription(app, request);
    if (action == "file-box-files") return load_inscription_files(app, request);
    if (action == "connect" || action == "sign") return run_bridge(request, options);
    return make_error(std::string(kInvalidWalletRequest));
}

Status open_inscribe_explorer(std::string_view txid, const std::function<Status(const std::string& url)>& open_browser) {
    if (txid.size() != 64 || !std::all_of(txid.begin(), txid.end(), is_hex)) {
        return make_error("Invalid Bitcoin transaction ID.");
    }
    // The ID goes into the address unescaped, which the length and hex check above allows.
    const std::string url = std::string(kBitcoinExplorerTxBase) + std::string(txid);
    if (open_browser) return open_browser(url);
    return platform::launch_chrome(url);
}

}  // namespace zantro::inscribe
