/*
 * Runs the MetaMask command-line package in Node.js child processes and turns its JSON answers
 * into sign-in status, wallet lists and balances. Every operation goes through
 * prepare_metamask_runtime, which checks Node.js, installs the pinned package if needed, writes
 * the adapter script, runs one operation and unwraps its answer. The status and balance readers
 * build on that call and may make several in a row, each repeating the checks. Answers are treated
 * as untrusted input: sizes, addresses, amounts and names are checked before they reach a record
 * or a reply. Separate functions check the sign-in URL and open it in the browser.
 */
#include "agent_wallets/metamask_runtime.h"

#include "agent_wallets/agent_wallet_storage.h"
#include "agent_wallets/npm_install.h"
#include "agent_wallets/wallet_child.h"
#include "common/atomic_file.h"
#include "common/endpoints.h"
#include "common/http_client.h"
#include "common/json_decode.h"
#include "common/json_write.h"
#include "platform/browser_launch.h"
#include "platform/whole_file.h"

#include <sys/stat.h>

#include <charconv>
#include <cstdlib>
#include <map>

namespace zantro::agent_wallets {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

// The limits apply to single child processes, not to a whole command. A balance refresh that needs
// no install starts three operations, each with its own version check, so its total can exceed 120
// seconds.
constexpr auto kVersionDeadline = 10s;
constexpr auto kInstallDeadline = 600s;
constexpr auto kOperationDeadline = 120s;
constexpr auto kOpenerDeadline = 30s;
constexpr std::size_t kMaxManifestBytes = 1'000'000;
// Going over one of these three limits rejects the answer; nothing is cut down to fit. Exactly 200
// wallets still pass.
constexpr std::size_t kMaxWallets = 200;
constexpr std::size_t kMaxNetworks = 512;
constexpr std::size_t kMaxTokens = 120;
// Relative to the runtime folder, which is the npm install prefix, so packages land in its
// node_modules.
constexpr std::string_view kCliEntry = "node_modules/@metamask/agent-wallet/dist/index.js";
constexpr std::string_view kManifest = "node_modules/@metamask/agent-wallet/package.json";
// The developer portal's second host; the first is the sign-in endpoint's.
constexpr std::string_view kSecondPortalHost = "portal.metamask.io";

// The script takes the CLI path and an operation key as arguments and one JSON object on stdin. It
// removes inherited MM_ variables, hands a login token to the CLI through the environment and not
// the command line, and rewrites process.argv so that the imported CLI sees only the fixed words
// plus --json. The keys of OPERATIONS must match the operation names passed from the C++ side. A
// failure prints one fixed line and exits with 1, so no details from the request leak into the
// output.
constexpr std::string_view kRunnerText =
    R"(// Zantro-owned MetaMask adapter. Credentials arrive only over stdin; only fixed CLI words run.
"use strict";
const { pathToFileURL } = require("node:url");
const OPERATIONS = {
  status: ["doctor"],
  loginUrl: ["login", "browser", "--no-wait"],
  login: ["login"],
  initialize: ["init", "--wallet", "server-wallet", "--mode", "guard"],
  mode: ["init", "show"],
  list: ["wallet", "list", "--chain-namespace", "evm"],
  chains: ["chains", "list"],
  balance: ["wallet", "balance"],
};
const MAX_INPUT = 32768;
let input = "";
process.stdin.setEncoding("utf8");
process.stdin.on("data", (chunk) => {
  input += chunk;
  if (input.length > MAX_INPUT) process.exit(1);
});
process.stdin.on("end", async () => {
  try {
    let request = JSON.parse(input);
    input = "";
    const cli = process.argv[2];
    const operation = process.argv[3];
    if (typeof cli !== "string" || !Object.prototype.hasOwnProperty.call(OPERATIONS, operation)) {
      throw new Error("unknown operation");
    }
    if (request === null || typeof request !== "object" || Array.isArray(request)) throw new Error("bad request");
    for (const name of Object.keys(process.env)) {
      if (name.startsWith("MM_")) delete process.env[name];
    }
    process.env.MM_ENV = "prod";
    const words = OPERATIONS[operation].slice();
    if (operation === "login") {
      const token = request.token;
      if (typeof token !== "string" || token.length > 24000 || !/^\S+:\S+$/.test(token)) throw new Error("bad token");
      process.env.MM_CLI_TOKEN = token;
    } else if (Object.prototype.hasOwnProperty.call(request, "token")) {
      throw new Error("unexpected token");
    }
    if (operation === "balance") {
      const address = request.address;
      if (typeof address !== "string" || !/^0x[0-9a-fA-F]{40}$/.test(address)) throw new Error("bad address");
      words.push("--address", address);
    }
    request = null;
    process.argv = [process.execPath, cli, ...words, "--json"];
    await import(pathToFileURL(cli).href);
  } catch {
    process.stderr.write("MetaMask operation failed.\n");
    process.exitCode = 1;
  }
});
)";

// Decides from files alone, without starting a process. A missing manifest, broken JSON or a
// different version all answer false, which makes the caller install again.
bool runtime_is_current(const fs::path& runtime) {
    auto manifest = platform::read_regular_file(runtime / kManifest, kMaxManifestBytes);
    if (!manifest) return false;
    // Parsing with exceptions off yields a discarded value for bad JSON, and that fails the object
    // test below.
    const json parsed =
        json::parse(std::string_view(reinterpret_cast<const char*>(manifest->data()), manifest->size()), nullptr,
                    false);
    if (!parsed.is_object()) return false;
    const auto version = parsed.find("version");
    // The version must match exactly, so a newer package is replaced too. The entry file is tested
    // as well because a manifest alone does not prove that the CLI can be started.
    return version != parsed.end() && version->is_string() && *version == kMetaMaskPackageVersion &&
           regular_file_at(runtime / kCliEntry);
}

// The operation key appears in the text as it is: "list" gives "MetaMask list failed." followed by
// the advice.
std::string failed_operation(std::string_view operation) {
    return "MetaMask " + std::string(operation) + " failed. Check your connection and MetaMask sign-in, then retry.";
}

// Answers null both for a missing name and for a value that is not an object, so callers can chain
// lookups without testing types. The pointer refers into object and is valid only while that lives
// unchanged. A member holding JSON null still gives a non-null pointer.
const json* member(const json& object, std::string_view name) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

// A member of the wrong type counts as absent.
std::optional<std::string> text_member(const json& object, std::string_view name) {
    const json* value = member(object, name);
    if (value == nullptr || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

// The length 42 is "0x" plus 40 hex digits. Letter case is not verified as a checksum, and an
// upper-case "0X" prefix is refused.
bool is_evm_address(std::string_view text) {
    if (text.size() != 42 || !text.starts_with("0x")) return false;
    for (const char c : text.substr(2)) {
        // The cast matters: passing a negative char to isxdigit is undefined behaviour.
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

// The same EVM address can be written in lower case or in mixed checksum case, so addresses must
// be compared this way and not with ==.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

bool has_control_byte(std::string_view text) {
    // C0 and DEL as bytes; C1 as their two-byte UTF-8 forms.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f) return true;
        // Bytes c2 85 (U+0085) match, while c2 a0, the no-break space, does not. Testing the
        // second byte alone would hit parts of ordinary characters.
        if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9f) return true;
    }
    return false;
}

// Amounts stay text, so no precision is lost. "12.50" and "0" pass; ".5", "5.", "-1", "1e3" and
// "1.2.3" fail, the last because the part after the first dot still contains a dot.
bool is_decimal_amount(std::string_view text) {
    if (text.empty() || text.size() > 100) return false;
    const auto digits = [](std::string_view part) {
        return !part.empty() && std::ranges::all_of(part, [](char c) { return c >= '0' && c <= '9'; });
    };
    const auto dot = text.find('.');
    if (dot == std::string_view::npos) return digits(text);
    return digits(text.substr(0, dot)) && digits(text.substr(dot + 1));
}

// One network in the balance reply. The status starts as "not-reported" for catalog entries, and
// becomes "reported" once balances arrive or "unavailable" when the answer lists the network as
// unprocessed.
struct NetworkEntry {
    std::string chain_id;
    std::string name;
    json tokens = json::array();
    std::string status;
};

json network_to_json(const NetworkEntry& entry) {
    return json{{"chainId", entry.chain_id}, {"name", entry.name}, {"status", entry.status}, {"tokens", entry.tokens}};
}

// The balance object, or none when anything in the answers breaks the rules
// (an unsuccessful refresh).
std::optional<json> build_balance(const std::optional<json>& catalog, const json& answer) {
    // The balance answer must have its chains array, whereas a missing or misshapen catalog only
    // costs names and unreported networks.
    const json* chains = member(answer, "chains");
    if (chains == nullptr || !chains->is_array() || chains->size() > kMaxNetworks) return std::nullopt;

    // Keys are normalized, so different spellings of one chain share an entry. Byte order is not
    // numeric: "eip155:137" comes before "eip155:2".
    std::map<std::string, NetworkEntry> networks;  // byte order of the identifier
    if (const json* listed = catalog ? member(*catalog, "chains") : nullptr; listed && listed->is_array()) {
        if (listed->size() > kMaxNetworks) return std::nullopt;
        for (const json& element : *listed) {
            std::optional<std::string> id;
            // The caip2 form is preferred, and chainId is tried only if that is absent or not a
            // usable EVM identifier.
            if (const json* caip2 = member(element, "caip2")) id = normalize_evm_chain_id(*caip2);
            if (!id) {
                if (const json* chain_id = member(element, "chainId")) id = normalize_evm_chain_id(*chain_id);
            }
            if (!id) continue;
            networks[*id] = NetworkEntry{
                .chain_id = *id,
                .name = network_display_name(text_member(element, "name"), *id),
                .status = "not-reported",
            };
        }
    }
    // Must be taken before reported chains are added, or those would make a missing catalog look
    // available.
    const bool catalog_available = !networks.empty();

    for (const json& element : *chains) {
        std::optional<std::string> id;
        if (const json* chain_id = member(element, "chainId")) id = normalize_evm_chain_id(*chain_id);
        if (!id) {
            if (const json* chain = member(element, "chain")) id = normalize_evm_chain_id(*chain);
        }
        // A chain without a usable EVM identifier is skipped before its tokens are looked at, so
        // odd contents there cannot fail the refresh.
        if (!id) continue;
        const json* tokens = member(element, "tokens");
        if (tokens == nullptr || !tokens->is_array() || tokens->size() > kMaxTokens) return std::nullopt;
        json entries = json::array();
        for (const json& token : *tokens) {
            const std::optional<std::string> symbol = text_member(token, "token");
            const std::optional<std::string> amount = text_member(token, "amount");
            // One malformed token rejects the whole answer, and read_metamask_balances then keeps
            // the stored balance instead of saving a partial one.
            if (!symbol || !amount) return std::nullopt;
            if (symbol->empty() || symbol->size() > 40 || has_control_byte(*symbol)) return std::nullopt;
            if (!is_decimal_amount(*amount)) return std::nullopt;
            json entry = {{"amount", *amount}, {"symbol", *symbol}};
            // The asset identifier is optional, so a bad one is left out without failing. The
            // slash in the prefix matters: for eip155:1 it keeps out an asset of eip155:10, which
            // also begins with "eip155:1".
            if (const std::optional<std::string> asset = text_member(token, "assetId");
                asset && asset->size() <= 200 && asset->starts_with(*id + "/") && !has_control_byte(*asset)) {
                entry["assetId"] = *asset;
            }
            entries.push_back(std::move(entry));
        }
        // The name is copied before the entry is replaced. It falls back from the balance answer
        // to the catalog and then to the identifier.
        const auto known = networks.find(*id);
        const std::string fallback = known != networks.end() ? known->second.name : *id;
        networks[*id] = NetworkEntry{
            .chain_id = *id,
            .name = network_display_name(text_member(element, "name"), fallback),
            .tokens = std::move(entries),
            .status = "reported",
        };
    }

    json unprocessed = json::array();
    if (const json* listed = member(answer, "unprocessedNetworks"); listed && listed->is_array()) {
        if (listed->size() > kMaxNetworks) return std::nullopt;
        for (const json& element : *listed) {
            // An element may be a bare identifier or an object carrying caip2 or chainId, so the
            // three forms are tried in turn.
            std::optional<std::string> id = normalize_evm_chain_id(element);
            if (!id) {
                if (const json* caip2 = member(element, "caip2")) id = normalize_evm_chain_id(*caip2);
            }
            if (!id) {
                if (const json* chain_id = member(element, "chainId")) id = normalize_evm_chain_id(*chain_id);
            }
            if (!id) continue;
            // Only the status changes here; a name or tokens already gathered for the network are
            // kept.
            if (auto known = networks.find(*id); known != networks.end()) {
                known->second.status = "unavailable";
            } else {
                networks[*id] = NetworkEntry{.chain_id = *id, .name = *id, .status = "unavailable"};
            }
            unprocessed.push_back(*id);
        }
    }
    // Each list was limited to 512 on its own, but their union can be larger, so the merged map is
    // checked again.
    if (networks.size() > kMaxNetworks) return std::nullopt;

    json listed = json::array();
    for (const auto& [id, entry] : networks) listed.push_back(network_to_json(entry));
    return json{
        {"catalogAvailable", catalog_available},
        {"chains", std::move(listed)},
        {"note", kMetaMaskBalanceNote},
        {"tokens", json::array()},
        {"unprocessedNetworks", std::move(unprocessed)},
    };
}

}  // namespace

// Optional modes that are unset become JSON null, so the keys are present in every reply.
nlohmann::json metamask_status_to_json(const MetaMaskStatus& status) {
    nlohmann::json wallets = nlohmann::json::array();
    for (const MetaMaskWallet& wallet : status.wallets) {
        wallets.push_back({
            {"address", wallet.address},
            {"name", wallet.name},
            {"tradingMode", wallet.trading_mode ? nlohmann::json(*wallet.trading_mode) : nullptr},
        });
    }
    return {
        {"authenticated", status.authenticated},
        {"initialized", status.initialized},
        {"walletMode", status.wallet_mode ? nlohmann::json(*status.wallet_mode) : nullptr},
        {"wallets", std::move(wallets)},
    };
}

std::string_view metamask_runner_script() { return kRunnerText; }

// Compares major and minor numbers as integers, not as text. "v22.18.0" and "v24.1.0" pass, while
// "v22.9.1" fails because 9 is less than 18.
bool metamask_node_version_accepted(std::string_view output) {
    const std::string text = json_write::valid_utf8(std::string(output));
    std::string_view version = trim_ascii(text);
    while (version.starts_with('v')) version.remove_prefix(1);
    std::vector<std::uint32_t> parts;
    while (true) {
        const auto dot = version.find('.');
        const std::string_view part = version.substr(0, dot);
        std::uint32_t number = 0;
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), number);
        // A part that is not wholly a number counts as 0, so "22.18-rc" reads as 22.0 and is
        // refused. Empty output also yields one part of 0, which keeps parts[0] valid below.
        if (error != std::errc() || end != part.data() + part.size()) number = 0;
        parts.push_back(number);
        if (dot == std::string_view::npos) break;
        version.remove_prefix(dot + 1);
    }
    return parts[0] > 22 || (parts[0] == 22 && parts.size() >= 2 && parts[1] >= 18);
}

// A relative or empty XDG_DATA_HOME is ignored and HOME is tried next. The folder is only named
// here; prepare_metamask_runtime creates it.
Result<fs::path> metamask_runtime_folder() {
    fs::path base;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && *data == '/') {
        base = data;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') {
        base = fs::path(home) / ".local/share";
    } else {
        return make_error("MetaMask support currently requires Windows.");
    }
    return base / kMetaMaskRuntimeRelative;
}

// Does more than prepare: it runs the operation and returns the "data" member of the answer. The
// order matters, since the package and the script must both be in place before the child starts.
// The clock is handed to every child started here.
Result<json> prepare_metamask_runtime(const fs::path& storage, std::string_view operation, const json& payload,
                                      const platform::ChildClock& clock) {
    auto node = find_node();
    if (!node) return std::move(node).take_error();
    auto version = run_wallet_child(
        {.program = *node, .arguments = {"--version"}, .deadline = kVersionDeadline, .clock = clock});
    if (!version) return std::move(version).take_error();
    // Checked before the install, so an old Node.js is reported at once and not after a long
    // download.
    if (!metamask_node_version_accepted(*version)) {
        return make_error("MetaMask requires Node.js 22.18 or newer. Update Node.js and restart Zantro.");
    }
    auto runtime = metamask_runtime_folder();
    if (!runtime) return std::move(runtime).take_error();

    // Usually skipped after the first run; a change of the pinned version makes it run again.
    if (!runtime_is_current(*runtime)) {
        const fs::path node_folder = node->parent_path();
        const std::optional<fs::path> npm = find_npm_cli(node_folder);
        if (!npm) return make_error("MetaMask setup requires a standard Node.js/npm installation.");
        std::error_code ec;
        fs::create_directories(*runtime, ec);
        if (ec) return make_error("Cannot create MetaMask runtime directory.");
        auto installed = run_npm_install({
            .node = *node,
            .npm_cli = *npm,
            .prefix = *runtime,
            .package_name = std::string(kMetaMaskPackageName),
            .version = std::string(kMetaMaskPackageVersion),
            .deadline = kInstallDeadline,
            .environment = {{"PATH", search_path_with(node_folder)}},
            .clock = clock,
            .lockfile_name = "metamask",
        });
        if (!installed) return make_error("MetaMask installation: " + installed.error());
    }

    // Rewritten on every call, so a copy left by an earlier build or changed on disk is replaced.
    // The text holds no credentials, which is why it can be readable by others.
    const fs::path runner = storage / kMetaMaskRunnerScript;
    if (!files::write_file_atomically(runner, kRunnerText, {.mode = 0644})) {
        return make_error("Cannot prepare MetaMask adapter.");
    }
    // An install may have taken up to 600 seconds, so the path found at the start could be out of
    // date.
    auto node_again = find_node();
    if (!node_again) return std::move(node_again).take_error();
    std::string bytes;
    try {
        // dump throws when a string in the payload is not valid UTF-8; caught here, that becomes
        // an ordinary error.
        bytes = payload.dump();
    } catch (const json::exception&) {
        return make_error("Cannot prepare MetaMask request.");
    }
    // With the script as the first argument, the CLI path and operation become process.argv[2] and
    // [3], the positions the script reads. The request travels as payload, which keeps a login
    // token off the command line.
    auto ran = run_wallet_child({
        .program = *node_again,
        .arguments = {runner.string(), (*runtime / kCliEntry).string(), std::string(operation)},
        .working_folder = storage,
        .payload = std::move(bytes),
        .deadline = kOperationDeadline,
        .clock = clock,
    });
    // The child's own error is dropped in favour of the fixed sentence.
    if (!ran) return make_error(failed_operation(operation));
    const json answer = json::parse(*ran, nullptr, false);
    if (answer.is_discarded()) return make_error("MetaMask returned an unexpected response.");
    const json* ok = member(answer, "ok");
    // Only the boolean true counts; 1 or "true" compare unequal and are refused.
    if (ok == nullptr || *ok != true) {
        return make_error("MetaMask could not complete the request. Check sign-in and initialization.");
    }
    // Null stands for a missing member. Callers that look up members in it find nothing and report
    // their own error.
    const json* data = member(answer, "data");
    return data ? *data : json(nullptr);
}

// All or nothing: one element with a missing or invalid address fails the whole list.
Result<std::vector<MetaMaskWallet>> list_metamask_wallets(const fs::path& storage) {
    auto answer = prepare_metamask_runtime(storage, "list", json::object());
    if (!answer) return std::move(answer).take_error();
    const json* mode = member(*answer, "mode");
    // A missing mode is refused like any mode other than "server".
    if (mode == nullptr || *mode != "server") {
        return make_error(
            "Zantro currently connects MetaMask server agent wallets. BYOK wallets are not supported by this adapter.");
    }
    const json* wallets = member(*answer, "wallets");
    if (wallets == nullptr || !wallets->is_array()) return make_error("MetaMask wallet list unavailable.");
    if (wallets->size() > kMaxWallets) return make_error("MetaMask returned too many wallets.");
    std::vector<MetaMaskWallet> listed;
    for (const json& element : *wallets) {
        const std::optional<std::string> address = text_member(element, "address");
        if (!address) return make_error("MetaMask wallet address unavailable.");
        if (!is_evm_address(*address)) return make_error("Invalid MetaMask address.");
        // An unknown trading mode is dropped, not treated as an error, so the wallet stays listed
        // with no mode.
        const std::optional<std::string> mode_text = text_member(element, "tradingMode");
        listed.push_back({
            .address = *address,
            .name = clean_display_text(text_member(element, "name").value_or("MetaMask Agent"), 80),
            .trading_mode = mode_text && (*mode_text == "guard" || *mode_text == "beast") ? mode_text : std::nullopt,
        });
    }
    return listed;
}

// Runs one to three operations: status first, then mode if signed in and initialized, then the
// list if the mode is server-wallet.
Result<MetaMaskStatus> read_metamask_status(const fs::path& storage) {
    auto answer = prepare_metamask_runtime(storage, "status", json::object());
    if (!answer) return std::move(answer).take_error();
    const json* authenticated = member(*answer, "authenticated");
    if (authenticated == nullptr || !authenticated->is_boolean()) {
        return make_error("MetaMask authentication status unavailable.");
    }
    const json* initialized = member(*answer, "initialized");
    if (initialized == nullptr || !initialized->is_boolean()) {
        return make_error("MetaMask initialization status unavailable.");
    }
    MetaMaskStatus status{.authenticated = authenticated->get<bool>(), .initialized = initialized->get<bool>()};
    // Until both are true the mode is not asked for, and wallet_mode and wallets stay empty.
    if (status.authenticated && status.initialized) {
        auto mode = prepare_metamask_runtime(storage, "mode", json::object());
        if (!mode) return std::move(mode).take_error();
        const std::optional<std::string> text = text_member(*mode, "walletMode");
        if (text && (*text == "byok" || *text == "server-wallet")) status.wallet_mode = text;
    }
    // An unset mode compares unequal to the text. A byok account returns successfully with no
    // wallets, because list_metamask_wallets would answer an error for it.
    if (status.wallet_mode == "server-wallet") {
        auto wallets = list_metamask_wallets(storage);
        if (!wallets) return std::move(wallets).take_error();
        status.wallets = std::move(*wallets);
    }
    return status;
}

// A failed balance read is not an error here: the wallet keeps its old balance and gets a
// different notice. Errors are kept for a missing address, a failed wallet list, a wallet outside
// the current account and a failed save.
Result<AgentWallet> read_metamask_balances(const fs::path& storage, const fs::path& wallet_dir, AgentWallet wallet) {
    if (!wallet.payment_address) return make_error("Wallet address unavailable.");
    auto wallets = list_metamask_wallets(storage);
    if (!wallets) return std::move(wallets).take_error();
    // Confirms that the signed-in account still holds this wallet before its balance is requested,
    // so another account's answer is not stored in the record.
    const bool listed = std::ranges::any_of(
        *wallets, [&](const MetaMaskWallet& w) { return equal_ignoring_ascii_case(w.address, *wallet.payment_address); });
    if (!listed) {
        return make_error(
            "This wallet is not part of the current MetaMask account. Reconnect the correct account in AI Settings > "
            "Wallets.");
    }
    std::optional<json> catalog;
    // A catalog failure is ignored; build_balance then works from the balance answer alone.
    if (auto chains = prepare_metamask_runtime(storage, "chains", json::object())) catalog = std::move(*chains);
    std::optional<json> balance;
    if (auto answer = prepare_metamask_runtime(storage, "balance", json{{"address", *wallet.payment_address}})) {
        balance = build_balance(catalog, *answer);
    }
    if (balance) {
        wallet.balance = std::move(*balance);
        // Set together with the balance, so after a failed refresh the time still belongs to the
        // older figures.
        wallet.balance_updated_at = current_time_seconds();
        wallet.notice = kMetaMaskBalanceUpdated;
    } else {
        wallet.notice = kMetaMaskBalanceCached;
    }
    // Saved in both cases, so the notice about cached figures is stored too.
    if (Status saved = write_agent_wallet_record(wallet_dir, wallet); !saved) return std::move(saved).take_error();
    return wallet;
}

// The limit counts characters, not bytes, and dropped control characters do not use it up: with
// limit 3, "a", tab, "bcd" gives "abc". Invalid UTF-8 is repaired first, so a cut cannot split a
// character.
std::string clean_display_text(std::string_view text, std::size_t limit) {
    const std::string valid = json_write::valid_utf8(std::string(text));
    std::string out;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < valid.size() && kept < limit;) {
        const auto lead = static_cast<unsigned char>(valid[i]);
        // The lead byte gives the length: 0xe2, which starts the euro sign, is below 0xf0 and so
        // means 3 bytes.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
        const std::string_view character(valid.data() + i, std::min(length, valid.size() - i));
        i += character.size();
        if (has_control_byte(character)) continue;
        out += character;
        ++kept;
    }
    return out;
}

// Brings strings and numbers to one spelling: 137, "137" and "eip155:0137" all become
// "eip155:137". Zero, negatives, fractions, hex such as "0x89" and other namespaces give nothing.
std::optional<std::string> normalize_evm_chain_id(const json& value) {
    std::string text;
    if (value.is_string()) {
        text = value.get<std::string>();
    } else if (value.is_number_unsigned()) {
        text = std::to_string(value.get<std::uint64_t>());
    } else if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
        text = std::to_string(value.get<std::int64_t>());
    } else {
        return std::nullopt;
    }
    std::string_view digits = text;
    if (digits.starts_with("eip155:")) digits.remove_prefix(7);
    // The largest 64-bit value has 20 digits. A 20-digit number above it passes here and is caught
    // by the range error of from_chars.
    if (digits.empty() || digits.size() > 20) return std::nullopt;
    if (!std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc() || end != digits.data() + digits.size() || number == 0) return std::nullopt;
    return "eip155:" + std::to_string(number);
}

// Falls back also when cleaning leaves a given name empty, as with one made only of control
// characters.
std::string network_display_name(const std::optional<std::string>& primary, const std::string& fallback) {
    std::string name = clean_display_text(primary ? *primary : fallback, 80);
    return name.empty() ? fallback : name;
}

// Accepts only https, one of two known hosts, the default port and one exact path. Text that
// cannot be split into URL parts gets the "Invalid" message; a readable URL that leads elsewhere
// gets the "Unexpected" one.
Status check_metamask_login_url(std::string_view url) {
    constexpr std::string_view kUnexpected = "Unexpected MetaMask sign-in destination.";
    // What is opened must be exactly what was checked: no text that a parser
    // would quietly drop or turn around.
    for (const char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7f || c == '\\') return make_error(std::string(kUnexpected));
    }
    const auto scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos || scheme_end == 0) return make_error("Invalid MetaMask sign-in URL.");
    std::string scheme(url.substr(0, scheme_end));
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string_view rest = url.substr(scheme_end + 3);
    const auto authority_end = rest.find_first_of("/?#");
    const std::string_view authority = rest.substr(0, authority_end);
    std::string_view path = authority_end == std::string_view::npos ? "" : rest.substr(authority_end);
    // The query and fragment are cut off before the comparison, so sign-in parameters may vary
    // freely.
    path = path.substr(0, path.find_first_of("?#"));
    if (authority.empty()) return make_error("Invalid MetaMask sign-in URL.");
    // Text before an @ is user information, not the host, and could make a foreign address look
    // like the portal.
    if (scheme != "https" || authority.find('@') != std::string_view::npos) return make_error(std::string(kUnexpected));
    std::string_view host = authority;
    // The last colon is used, so a bracketed IPv6 address such as [::1] yields the port "1]" and
    // is refused as invalid.
    if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
        const std::string_view port = authority.substr(colon + 1);
        if (!std::ranges::all_of(port, [](char c) { return c >= '0' && c <= '9'; })) {
            return make_error("Invalid MetaMask sign-in URL.");
        }
        // A written-out default port is the same address.
        if (!port.empty() && port.find_first_not_of('0') != std::string_view::npos &&
            port.substr(port.find_first_not_of('0')) != "443") {
            return make_error(std::string(kUnexpected));
        }
        // A port of only zeros has no first non-zero digit, so the test above passes over it. In
        // all, "443", "0443" and an empty port are accepted, while "0" and "8443" are not.
        if (!port.empty() && port.find_first_not_of('0') == std::string_view::npos) {
            return make_error(std::string(kUnexpected));
        }
        host = authority.substr(0, colon);
    }
    std::string lowered(host);
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string portal_host;
    if (auto origin = endpoints::base_url(endpoints::kMetaMaskSignIn)) {
        if (auto parts = http::parse_url(*origin)) portal_host = parts->host;
    }
    // If the configured address cannot be read, portal_host stays empty. Without the emptiness
    // test, an authority of just ":443" would then match it.
    const bool known_host = (!portal_host.empty() && lowered == portal_host) || lowered == kSecondPortalHost;
    if (!known_host || path != "/agentic/login") return make_error(std::string(kUnexpected));
    return {};
}

// Starts from the built-in address and replaces it with the configured one if that can be read, so
// the message names a site either way.
std::string metamask_browser_failure() {
    std::string origin(endpoints::default_base_url(endpoints::kMetaMaskSignIn));
    if (auto configured = endpoints::base_url(endpoints::kMetaMaskSignIn)) origin = *configured;
    return "Windows could not open your default browser. Open " + origin +
           "/agentic/login manually, then paste the issued CLI token into Zantro.";
}

// Does not inspect the URL, so it must already have passed check_metamask_login_url. The text is
// handed to the opener unchanged as a single argument.
Status open_metamask_login(std::string_view url) {
    const std::string opener = platform::find_on_path(platform::kOpenerExecutable);
    if (opener.empty()) return make_error(metamask_browser_failure());
    auto ran = platform::run_child({
        .program = opener,
        .arguments = {std::string(url)},
        .discard_output = true,
        .deadline = kOpenerDeadline,
    });
    // A child that could not be run, one that did not exit by itself, and a non-zero exit code all
    // give the same advice to open the page by hand.
    if (!ran || ran->end != platform::ChildEnd::exited || ran->exit_code != 0) {
        return make_error(metamask_browser_failure());
    }
    return {};
}

}  // namespace zantro::agent_wallets
