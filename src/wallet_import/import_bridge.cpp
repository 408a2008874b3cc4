/*
 * Runs a short local web session through which a page in Chrome hands a wallet record to the
 * program. start_wallet_bridge binds a port, opens Chrome on its address and gives the server, a
 * handler and the session rules to a thread. The handler serves the page and its script, judges
 * POST /import by its headers, then parses the body, checks it for the wallet kind and passes it
 * to the emit callback. Long bodies are parsed on a second thread while they arrive. The exit
 * watch, the emit wrapper and the expiry rule share one Outcome, so a failed Chrome and an
 * accepted import exclude each other.
 */
#include "wallet_import/import_bridge.h"

#include "common/json_decode.h"
#include "platform/browser_launch.h"
#include "wallet_import/bridge_pages.h"
#include "wallet_import/wallet_import_records.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace zantro::wallet_import {
namespace {

using Tag = WalletBridgeKind::Tag;

constexpr std::string_view kBadHost = "Bad host";
constexpr std::string_view kNotFound = "Not found";
constexpr std::string_view kNotAuthorized = "Not authorized";
constexpr std::string_view kInvalidImport = "Invalid import data";
constexpr std::string_view kImported = "Imported into Zantro preview";

// Two-way choice: every value other than trust counts as coinbase, as it does in
// check_import_record.
std::string_view solana_provider_name(SolanaProvider provider) {
    return provider == SolanaProvider::trust ? "trust" : "coinbase";
}

std::string_view evm_schema(EvmProvider provider) {
    switch (provider) {
        case EvmProvider::trust: return kTrustWalletSchema;
        case EvmProvider::coinbase: return kCoinbaseWalletSchema;
        case EvmProvider::ronin: return kRoninWalletSchema;
    }
    // Reached only by a value outside the enumerators; it falls back to trust, as provider_name
    // does.
    return kTrustWalletSchema;
}

// A decimal length with an optional leading "+"; anything else, or a value
// beyond 64 bits, counts as 0 (and so fails the gate).
std::uint64_t announced_length(std::string_view text) {
    // Just one sign is dropped: "+12" gives 12, while "++12" meets a second "+" in the loop and
    // gives 0.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return 0;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so value never wraps. With value 1844674407370955161 a next
        // digit of 5 still fits and gives UINT64_MAX; a 6 lowers the bound to 1844674407370955160
        // and the length counts as 0.
        if (value > (UINT64_MAX - digit) / 10) return 0;
        value = value * 10 + digit;
    }
    return value;
}

// Compares the first 16 characters only, in any letter case, so "Application/JSON; charset=utf-8"
// passes with its parameter unread.
bool is_json_content_type(std::string_view value) {
    constexpr std::string_view kJson = "application/json";
    if (value.size() < kJson.size()) return false;
    for (std::size_t i = 0; i < kJson.size(); ++i) {
        // The cast is needed because std::tolower is undefined for a negative char.
        if (std::tolower(static_cast<unsigned char>(value[i])) != kJson[i]) return false;
    }
    return true;
}

// A body at least this long is parsed while it arrives.
constexpr std::uint64_t kParseWhileArriving = 256 * 1024;
// The most the parse takes at once, so that a parse told to stop notices soon.
constexpr std::size_t kLargestRun = 64 * 1024;

// Parses a long body on a thread of its own while the rest of it arrives:
// the check of a record of many megabytes is then mostly done when its last
// byte comes, instead of starting then. Only the top level is built, as the
// record checks read it.
class ArrivingBodyParse final : public decode::TextRuns {
public:
    explicit ArrivingBodyParse(std::size_t length)
        : m_length(length), m_thread([this] { m_result = decode::parse(*this, parse_options()); }) {}
    // Joins here, while the mutex and the buffer fields still exist; destroying a std::thread that
    // is still joinable would terminate the program.
    ~ArrivingBodyParse() override { stop(); }
    // The running thread holds this object's address, so the object cannot be copied or moved.
    ArrivingBodyParse(const ArrivingBodyParse&) = delete;
    ArrivingBodyParse& operator=(const ArrivingBodyParse&) = delete;

    // Used by the early parse and by the fallback in on_body alike, so a record is judged by the
    // same limits on either path.
    static decode::ParseOptions parse_options() { return {.max_depth = kMaxImportDepth, .kept_depth = 1}; }

    // Session thread: the first `size` bytes at `data` have come, or (nullptr)
    // the body goes away.
    void arrived(const char* data, std::size_t size) {
        // stop() joins the parse, so once this call returns nothing reads the buffer and its owner
        // may free it.
        if (data == nullptr) return stop();
        {
            std::lock_guard lock(m_mutex);
            // Pointer and size change together under the lock, so next() cannot pair a new address
            // with an old size.
            m_data = data;
            m_available = size;
        }
        m_changed.notify_one();
    }

    // Session thread: the parse of `text`, once all of it has been read, or
    // none when what was read is not that text.
    std::optional<Result<nlohmann::json>> result_for(std::string_view text) {
        {
            std::lock_guard lock(m_mutex);
            // The early result counts only if it was read from this very buffer to its end. A long
            // string keeps its heap address when moved, so the usual hand-over passes; a copied
            // body or a missing last progress call does not, and the caller then parses again.
            if (m_data != text.data() || m_available != text.size() || text.size() != m_length) {
                m_abandoned = true;
            }
        }
        m_changed.notify_one();
        // Without abandonment this waits for the parse to finish the text or to stop at an error.
        if (m_thread.joinable()) m_thread.join();
        std::lock_guard lock(m_mutex);
        // An abandoned parse saw its text end early, so whatever it produced says nothing about
        // the body.
        if (m_abandoned || !m_result) return std::nullopt;
        return std::move(m_result);
    }

    // Session thread: the rest will not come; returns once the parse has
    // stopped reading.
    void stop() {
        {
            std::lock_guard lock(m_mutex);
            m_abandoned = true;
        }
        m_changed.notify_one();
        if (m_thread.joinable()) m_thread.join();
    }

private:
    // Parse thread: hands out the next unread run, or an empty view to mean the end. With a length
    // of 300000 and 200000 bytes arrived, it gives three runs of 65536 and one of 3392, then
    // waits. The runs are views into the connection's buffer, not copies, so that buffer must stay
    // put until the parse has stopped.
    std::string_view next() override {
        std::unique_lock lock(m_mutex);
        // The test for m_taken == m_length lets the end be reported at once; no further arrival
        // would come to wake the wait.
        m_changed.wait(lock, [this] { return m_abandoned || m_taken == m_length || m_available > m_taken; });
        if (m_abandoned || m_taken == m_length) return {};
        const std::size_t size = std::min(m_available - m_taken, kLargestRun);
        const std::string_view run(m_data + m_taken, size);
        m_taken += size;
        return run;
    }

    const std::size_t m_length;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // From here to m_abandoned the fields are shared by both threads and guarded by m_mutex.
    const char* m_data = nullptr;
    std::size_t m_available = 0;
    std::size_t m_taken = 0;
    bool m_abandoned = false;
    // Written by the parse thread without the lock; result_for reads it only after the join, which
    // makes the write visible.
    std::optional<Result<nlohmann::json>> m_result;
    // Last, so that it starts once everything above is ready.
    std::thread m_thread;
};

// on_header leaves the announced length and perhaps a running parse behind for on_body, so the two
// must be called in that order for each import.
class ImportBridgeHandler final : public BridgeHandler {
public:
    // The page depends only on the kind, so it is filled in once here and copied into each reply.
    ImportBridgeHandler(BridgeIdentity identity, WalletBridgeKind kind, EmitImport emit)
        : m_identity(std::move(identity)), m_kind(kind), m_emit(std::move(emit)), m_page(bridge_page(kind)) {}

    std::variant<Reply, ReadBody> on_header(const RequestHeader& header) override {
        // Comes before the routes, so a wrong host gets 403 even for a path that does not exist.
        if (!host_rule_passes(header, m_identity)) return Reply{text_response(403, kBadHost)};
        const std::string_view method(header.method_string().data(), header.method_string().size());
        const std::string_view path = target_path(header);
        if (method == "GET" && path == "/") {
            return Reply{{.status = 200,
                          .headers = {{"Content-Type", kHtmlType},
                                      {"Referrer-Policy", "no-referrer"},
                                      {"Cache-Control", "no-store"},
                                      {"X-Content-Type-Options", "nosniff"},
                                      {"Content-Security-Policy", kImportPagePolicy}},
                          .body = m_page}};
        }
        if (method == "GET" && path == "/bridge.js") {
            return Reply{{.status = 200,
                          .headers = {{"Content-Type", kScriptType},
                                      {"Cache-Control", "no-store"},
                                      {"X-Content-Type-Options", "nosniff"}},
                          .body = std::string(script())}};
        }
        if (method == "GET" && path == "/trustwallet.png" && serves_wallet_logo(m_kind)) {
            return Reply{{.status = 200,
                          .headers = {{"Content-Type", kPngType}, {"X-Content-Type-Options", "nosniff"}},
                          .body = std::string(trust_wallet_logo_png())}};
        }
        if (method == "POST" && path == "/import") {
            // A request without Content-Length gets length 0 and is refused below, since both the
            // read limit and the early parse need the size in advance.
            const bool has_length = header.find(boost::beast::http::field::content_length) != header.end();
            const std::uint64_t length = has_length ? announced_length(first_header(header, "Content-Length")) : 0;
            // The conditions share one answer, which does not tell the sender which of them
            // failed. The upper bound also holds before any memory is set aside for the body.
            if (!origin_and_token_pass(header, m_identity) ||
                !is_json_content_type(first_header(header, "Content-Type")) || length < 1 ||
                length > kMaxImportBody) {
                return Reply{text_response(403, kNotAuthorized)};
            }
            m_announced = length;
            // Lets go of a parse left by an earlier import whose body never reached on_body.
            m_arriving.reset();
            if (length < kParseWhileArriving) return ReadBody{.max_bytes = length};
            // Shared with the connection, which may outlive this handler or
            // go first, and tells it when the body's buffer goes.
            try {
                m_arriving = std::make_shared<ArrivingBodyParse>(static_cast<std::size_t>(length));
            } catch (const std::system_error&) {
                // No thread to be had: the body is parsed once it is all there.
                return ReadBody{.max_bytes = length};
            }
            return ReadBody{.max_bytes = length,
                            .on_progress = [arriving = m_arriving](const char* data, std::size_t size) {
                                arriving->arrived(data, size);
                            }};
        }
        return Reply{text_response(404, kNotFound)};
    }

    Reply on_body(const RequestHeader&, Result<std::string> body) override {
        // Moved out so that the handler keeps no parse after this request, whichever way it ends.
        const std::shared_ptr<ArrivingBodyParse> arriving = std::move(m_arriving);
        if (!body || body->size() != m_announced) {
            // The connection may still hold its share, so the destructor cannot be relied on to
            // end the thread here; a parse waiting for missing bytes has to be told.
            if (arriving) arriving->stop();
            return Reply{text_response(400, kInvalidImport)};
        }
        // The whole text is checked; only its top level, which the record
        // checks read, is built: the page gets the text itself.
        std::optional<Result<nlohmann::json>> parsed;
        if (arriving) parsed = arriving->result_for(*body);
        // Taken for short bodies, for a thread that could not be started and for an early parse
        // that did not match this body.
        if (!parsed) parsed = decode::parse(*body, ArrivingBodyParse::parse_options());
        auto& record = *parsed;
        if (!record || !check_import_record(m_kind, *record)) return Reply{text_response(400, kInvalidImport)};
        // The callback gets the shallow record and the original text, which is moved and must not
        // be used afterwards. A false return gives the same 400 as a bad record.
        if (!m_emit(*record, std::move(*body))) return Reply{text_response(400, kInvalidImport)};
        BridgeResponse accepted = text_response(200, kImported);
        accepted.headers.emplace_back("Cache-Control", "no-store");
        return Reply{std::move(accepted), true};
    }

private:
    // Groups the kinds as bridge_page does, so that each page gets the script of its own family; a
    // new tag has to be added to both.
    std::string_view script() const {
        switch (m_kind.tag) {
            case Tag::xverse: return xverse_script();
            case Tag::metamask:
            case Tag::bsc:
            case Tag::evm_provider: return evm_script();
            case Tag::solana_provider:
            case Tag::phantom: return solana_script();
        }
        return {};
    }

    BridgeIdentity m_identity;
    WalletBridgeKind m_kind;
    EmitImport m_emit;
    std::string m_page;
    std::uint64_t m_announced = 0;
    std::shared_ptr<ArrivingBodyParse> m_arriving;
};

}  // namespace

std::string_view provider_name(EvmProvider provider) {
    switch (provider) {
        case EvmProvider::trust: return "trust";
        case EvmProvider::coinbase: return "coinbase";
        case EvmProvider::ronin: return "ronin";
    }
    return "trust";
}

// The tail start_wallet_bridge passes to the identity's url(). Examples: metamask on chain 137
// gives ":137", evm_provider with ronin on 2020 gives ":2020:ronin", and xverse without stacks
// adds nothing.
std::string bridge_url_suffix(const WalletBridgeKind& kind) {
    switch (kind.tag) {
        case Tag::xverse: return kind.stacks ? ":stacks" : "";
        case Tag::metamask: return ":" + std::to_string(kind.chain_id);
        case Tag::bsc: return kind.trust ? ":56:trust" : ":56";
        case Tag::evm_provider:
            return ":" + std::to_string(kind.chain_id) + ":" + std::string(provider_name(kind.evm_provider));
        case Tag::solana_provider: return ":" + std::string(solana_provider_name(kind.solana_provider));
        case Tag::phantom: return "";
    }
    return "";
}

std::string_view bridge_status_text(const WalletBridgeKind& kind) {
    switch (kind.tag) {
        case Tag::xverse: return "Chrome opened. Approve the read-only Xverse connection.";
        case Tag::metamask: return "Chrome opened. Approve the MetaMask connection.";
        case Tag::bsc:
            return kind.trust ? "Chrome opened. Approve the Trust Wallet connection on BNB Smart Chain."
                              : "Chrome opened. Approve the MetaMask connection on BNB Smart Chain.";
        case Tag::evm_provider:
        case Tag::solana_provider: return "Chrome opened. Approve the selected wallet connection.";
        case Tag::phantom: return "Chrome opened. Approve the Phantom connection.";
    }
    return "";
}

// Decides both the logo element in bridge_page and the /trustwallet.png route in on_header, so the
// two cannot disagree.
bool serves_wallet_logo(const WalletBridgeKind& kind) {
    return (kind.tag == Tag::bsc && kind.trust) ||
           (kind.tag == Tag::evm_provider && kind.evm_provider == EvmProvider::trust);
}

std::string bridge_page(const WalletBridgeKind& kind) {
    std::string_view page_template;
    switch (kind.tag) {
        case Tag::xverse: page_template = xverse_page_template(); break;
        case Tag::metamask:
        case Tag::bsc:
        case Tag::evm_provider: page_template = evm_page_template(); break;
        case Tag::solana_provider:
        case Tag::phantom: page_template = solana_page_template(); break;
    }
    // The marker is replaced even when there is no logo, by nothing, so that it does not show up
    // in the page.
    return replace_all(fill_bridge_page_template(page_template), "{{WALLET_LOGO}}",
                       serves_wallet_logo(kind) ? kWalletLogoElement : std::string_view());
}

// Ties a record to the wallet the session was opened for: the schema, and for EVM kinds the chain
// too, come from kind and not from the record.
bool check_import_record(const WalletBridgeKind& kind, const nlohmann::json& record) {
    switch (kind.tag) {
        case Tag::xverse: return kind.stacks ? check_stacks_import(record) : check_xverse_import(record);
        case Tag::metamask:
            return check_evm_wallet_export(record, kMetaMaskSchema, evm_blockchain_for(kind.chain_id), kind.chain_id);
        case Tag::bsc:
            // The chain is fixed at 56 and kind.chain_id is not read, in line with
            // bridge_url_suffix.
            return check_evm_wallet_export(record, kind.trust ? kTrustWalletSchema : kMetaMaskSchema, "bsc", 56);
        case Tag::evm_provider:
            return check_evm_wallet_export(record, evm_schema(kind.evm_provider), evm_blockchain_for(kind.chain_id),
                                           kind.chain_id);
        case Tag::solana_provider:
            return check_solana_wallet_export(record, kind.solana_provider == SolanaProvider::trust
                                                          ? kTrustWalletSchema
                                                          : kCoinbaseWalletSchema);
        case Tag::phantom: return check_solana_wallet_export(record, kPhantomSchema);
    }
    // A tag outside the enumerators accepts no record.
    return false;
}

// The session counts as expired from the exact moment start + kBridgeDeadline. The clock is
// supplied by the caller.
SessionRules import_bridge_rules(SteadyClock clock) {
    return SessionRules{
        .expired = [](auto start, auto now) { return !(now < start + kBridgeDeadline); },
        .receive_failure_ends_session = true,
        .clock = std::move(clock),
    };
}

std::unique_ptr<BridgeHandler> make_import_bridge_handler(BridgeIdentity identity, WalletBridgeKind kind,
                                                          EmitImport emit) {
    return std::make_unique<ImportBridgeHandler>(std::move(identity), kind, std::move(emit));
}

// Binding comes first because the address is made from the bound identity. Chrome is launched
// before the session thread starts, so a failed launch leaves no thread to end. The text returned
// on success only says that Chrome was opened; the import itself arrives later through emit.
Result<std::string> start_wallet_bridge(EmitImport emit, const WalletBridgeKind& kind, BridgeStartOptions options) {
    auto bound = bind_bridge();
    if (!bound) return make_error("Cannot open local bridge: " + bound.error());
    const std::string url = bound->identity.url(bridge_url_suffix(kind));
    // A Chrome that ends with a failure before the import arrived ends the
    // session (its port closes at the next wait slot) and is reported once;
    // one that hands the address to a running Chrome exits with 0.
    struct Outcome {
        std::atomic<bool> imported{false};
        std::atomic<bool> failed{false};
    };
    // Shared and atomic because the three callbacks that hold it can run after this function has
    // returned and on different threads.
    auto outcome = std::make_shared<Outcome>();
    platform::BrowserExitWatch watch;
    // Without a failure callback no watch is set, failed stays false and the deadline rule applies
    // alone.
    if (options.on_launch_failed) {
        watch = [outcome, report = options.on_launch_failed](const platform::BrowserExit& exit) {
            if (exit.exit_code == 0 || outcome->imported.load()) return;
            // exchange returns the earlier value, so only the first failure is reported.
            if (!outcome->failed.exchange(true)) report(platform::browser_exit_text(exit));
        };
    }
    // On failure the bound server is dropped here, which closes its port.
    if (Status launched = platform::launch_chrome(url, std::move(watch)); !launched) {
        return std::move(launched).take_error();
    }
    EmitImport noted = [outcome, emit = std::move(emit)](const nlohmann::json& payload, std::string json_text) {
        // The failure test comes first: once a failed Chrome has been reported, a late import is
        // refused and emit is not called. imported is set only after emit has accepted the record.
        if (outcome->failed.load() || !emit(payload, std::move(json_text))) return false;
        outcome->imported = true;
        return true;
    };
    auto handler = make_import_bridge_handler(bound->identity, kind, std::move(noted));
    SessionRules rules = import_bridge_rules(options.clock);
    // The old rule is moved into the capture before the assignment, so the new one wraps the
    // deadline check and adds the failed launch to it.
    rules.expired = [outcome, expired = std::move(rules.expired)](auto start, auto now) {
        return outcome->failed.load() || expired(start, now);
    };
    Status started = start_session_thread(std::move(bound->server), std::move(handler), std::move(rules));
    if (!started) return make_error("Cannot open local bridge: " + started.error());
    return std::string(bridge_status_text(kind));
}

}  // namespace zantro::wallet_import
