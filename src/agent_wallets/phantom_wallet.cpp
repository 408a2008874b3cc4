/*
 * Connects a Phantom wallet and reads its SOL balance through an inline Node.js script, one child
 * per action, with JSON going in on stdin and coming back on stdout. Connecting holds a sign-in
 * lock throughout, installs the server package if needed and waits for the browser login; the
 * wallet service lock is taken only afterwards, for the record lookup and write, so a slow login
 * does not hold up other wallet work. The balance read needs no installed package, and when it
 * fails the record keeps its old amount under a different notice.
 */
#include "agent_wallets/phantom_wallet.h"

#include "agent_wallets/agent_wallet_storage.h"
#include "agent_wallets/npm_install.h"
#include "agent_wallets/wallet_child.h"
#include "common/endpoints.h"
#include "common/poisonable_mutex.h"
#include "platform/uuid.h"
#include "platform/whole_file.h"

#include <sys/stat.h>

#include <cctype>

// The process environment as "NAME=value" strings, ended by a null pointer. POSIX leaves this
// declaration to the program.
extern char** environ;

namespace zantro::agent_wallets {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

constexpr auto kPhantomInstallDeadline = 600s;
// Longer than the bridge's own limit of 340 s, so that the script can still kill the server it
// started before this deadline runs out. The balance pair nests the same way: 12 s in the script,
// 20 s here. Keep the inner limit the smaller one when changing either.
constexpr auto kConnectDeadline = 360s;
constexpr auto kBalanceDeadline = 20s;
constexpr std::size_t kPhantomMaxManifestBytes = 1'000'000;
// The bridge repeats this limit and the allowed characters in its own pattern. Raising it only
// here would let an ID pass this check and then fail as a sign-in error.
constexpr std::size_t kMaxAppIdLength = 128;

// The bridge. It reads {appId} or {address, endpoint} on stdin and prints one
// JSON object, or nothing with exit code 1. Lines from the server and the
// balance body are read with fixed caps so neither can grow without end.
constexpr std::string_view kBridgeScript = R"JS("use strict";
const { spawn } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const MAX_INPUT = 65536;
const MAX_LINE = 4000000;
const MAX_BODY = 1048576;
const SERVER_LIMIT_MS = 340000;
const BALANCE_LIMIT_MS = 12000;
const BOOTSTRAP =
  'const os=require("node:os");const url=require("node:url");const [server,home]=process.argv.slice(1);' +
  'os.homedir=()=>home;require("node:module").syncBuiltinESMExports();import(url.pathToFileURL(server).href);';
const BASE58 = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
const [action, serverPath] = process.argv.slice(1);

function fail() {
  throw new Error("bridge failed");
}

function solanaAddress(text) {
  if (typeof text !== "string" || text.length < 32 || text.length > 44) fail();
  let value = 0n;
  let ones = 0;
  let leading = true;
  for (const c of text) {
    const digit = BASE58.indexOf(c);
    if (digit < 0) fail();
    if (leading && c === "1") ones += 1;
    else leading = false;
    value = value * 58n + BigInt(digit);
  }
  let bytes = 0;
  for (let v = value; v > 0n; v >>= 8n) bytes += 1;
  if (ones + bytes !== 32) fail();
  return text;
}

function toolValue(result) {
  if (result.structuredContent !== undefined) return result.structuredContent;
  const content = Array.isArray(result.content) ? result.content : [];
  const text = content.find((item) => item && item.type === "text");
  if (!text || typeof text.text !== "string") fail();
  return JSON.parse(text.text);
}

async function connect(appId) {
  if (typeof appId !== "string" || !/^[A-Za-z0-9_-]{1,128}$/.test(appId) || typeof serverPath !== "string") fail();
  const profile = path.join(path.resolve(path.dirname(serverPath), "../../../.."), "phantom-profile");
  fs.mkdirSync(profile, { recursive: true, mode: 0o700 });
  fs.chmodSync(profile, 0o700);
  const server = spawn(process.execPath, ["-e", BOOTSTRAP, "--", serverPath, profile], {
    env: { ...process.env, PHANTOM_APP_ID: appId },
    stdio: ["pipe", "pipe", "ignore"],
    windowsHide: true,
  });
  const lines = [];
  let waiting = null;
  let ended = false;
  let partial = "";
  const wake = () => {
    if (waiting) {
      const w = waiting;
      waiting = null;
      w();
    }
  };
  const end = () => {
    ended = true;
    wake();
  };
  server.stdout.setEncoding("utf8");
  server.stdout.on("data", (chunk) => {
    partial += chunk;
    let at;
    while ((at = partial.indexOf("\n")) >= 0) {
      lines.push(partial.slice(0, at));
      partial = partial.slice(at + 1);
    }
    if (partial.length > MAX_LINE) {
      partial = "";
      server.kill();
      end();
    }
    wake();
  });
  server.stdout.on("end", end);
  server.stdout.on("error", end);
  server.on("error", end);
  server.on("exit", () => setTimeout(end, 50));
  server.stdin.on("error", end);
  const timer = setTimeout(() => {
    server.kill();
    end();
  }, SERVER_LIMIT_MS);

  const nextLine = async () => {
    while (lines.length === 0) {
      if (ended) fail();
      await new Promise((resolve) => (waiting = resolve));
    }
    return lines.shift();
  };
  const send = (message) => {
    if (ended) fail();
    server.stdin.write(JSON.stringify(message) + "\n");
  };
  const request = async (method, params, id) => {
    send({ jsonrpc: "2.0", method, params, id });
    for (;;) {
      const line = await nextLine();
      let answer;
      try {
        answer = JSON.parse(line);
      } catch {
        continue;
      }
      if (answer === null || typeof answer !== "object" || answer.id !== id) continue;
      if ("error" in answer || !("result" in answer)) fail();
      const result = answer.result;
      if (result === null || typeof result !== "object") fail();
      if (result.isError === true) fail();
      return result;
    }
  };
  try {
    await request(
      "initialize",
      { protocolVersion: "2025-03-26", capabilities: {}, clientInfo: { name: "Vorlix Zantro", version: "1.0.0" } },
      1,
    );
    send({ jsonrpc: "2.0", method: "notifications/initialized", params: {} });
    const login = toolValue(await request("tools/call", { name: "login", arguments: { displayMode: "browser" } }, 2));
    if (!login || login.status !== "authenticated") fail();
    const listed = toolValue(await request("tools/call", { name: "wallet_addresses", arguments: {} }, 3));
    const addresses = listed && Array.isArray(listed.addresses) ? listed.addresses : [];
    const solana = addresses.find((entry) => entry && entry.addressType === "solana");
    if (!solana) fail();
    return { address: solanaAddress(solana.address) };
  } finally {
    clearTimeout(timer);
    ended = true;
    server.stdin.destroy();
    server.stdout.destroy();
    server.kill();
  }
}

async function readCapped(response, signal) {
  const reader = response.body.getReader();
  const decoder = new TextDecoder();
  let text = "";
  let size = 0;
  for (;;) {
    if (signal.aborted) fail();
    const { done, value } = await reader.read();
    if (done) return text + decoder.decode();
    size += value.byteLength;
    if (size > MAX_BODY) {
      reader.cancel().catch(() => {});
      fail();
    }
    text += decoder.decode(value, { stream: true });
  }
}

async function balance(address, endpoint) {
  if (typeof address !== "string" || typeof endpoint !== "string") fail();
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), BALANCE_LIMIT_MS);
  try {
    const response = await fetch(endpoint, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ jsonrpc: "2.0", id: 1, method: "getBalance", params: [address, { commitment: "confirmed" }] }),
      signal: controller.signal,
    });
    if (response.status < 200 || response.status > 299) fail();
    // Lamport counts above 2^53 would lose digits as numbers: make them text.
    const text = (await readCapped(response, controller.signal)).replace(/"value"(\s*):(\s*)(\d+)(\s*[,}])/g, '"value"$1:$2"$3"$4');
    const parsed = JSON.parse(text);
    const value = parsed && parsed.result ? parsed.result.value : undefined;
    if (typeof value !== "string" || !/^[0-9]{1,20}$/.test(value) || BigInt(value) > 18446744073709551615n) fail();
    const padded = value.padStart(10, "0");
    const whole = padded.slice(0, -9);
    const fraction = padded.slice(-9).replace(/0+$/, "");
    return { amount: fraction ? whole + "." + fraction : whole };
  } finally {
    clearTimeout(timer);
  }
}

let input = "";
process.stdin.setEncoding("utf8");
process.stdin.on("data", (chunk) => {
  input += chunk;
  if (input.length > MAX_INPUT) process.exit(1);
});
process.stdin.on("end", async () => {
  let result;
  try {
    const request = JSON.parse(input);
    if (request === null || typeof request !== "object") fail();
    if (action === "connect") result = await connect(request.appId);
    else if (action === "balance") result = await balance(request.address, request.endpoint);
    else fail();
  } catch {
    process.exit(1);
  }
  process.stdout.write(JSON.stringify(result));
  process.exit(0);
});
)JS";

// One lock for the whole process, built at the first call.
PoisonableMutex& phantom_sign_in_lock() {
    static PoisonableMutex lock("A Phantom sign-in is already in progress.");
    return lock;
}

// Names of our environment that start with PHANTOM_ in any letter case.
std::vector<std::string> phantom_variables() {
    std::vector<std::string> names;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view pair(*entry);
        // An entry without "=" gives npos, and the whole entry then counts as the name.
        const std::string_view name = pair.substr(0, pair.find('='));
        // Eight is the length of "PHANTOM_"; a shorter name cannot match.
        if (name.size() < 8) continue;
        std::string prefix(name.substr(0, 8));
        for (char& c : prefix) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // Keeps the spelling found in the environment, not the upper-case copy: "phantom_x"
        // matches but must be removed as "phantom_x", since names are case-sensitive there.
        if (prefix == "PHANTOM_") names.emplace_back(name);
    }
    return names;
}

}  // namespace

// In the connect action the script starts the server as its own child and exchanges one JSON-RPC
// message per line: initialize, the initialized notification, login, then wallet_addresses. Each
// request waits for the answer with its id; lines that are not JSON or carry another id are
// skipped. The server is loaded by a short starter that first points os.homedir at a profile
// folder, and that order matters because the server may read the home folder while loading. A
// failure in either action ends in exit code 1 with no output.
std::string_view phantom_bridge_script() { return kBridgeScript; }

Result<std::string> checked_phantom_app_id(std::string_view app_id) {
    const std::string_view trimmed = trim_ascii(app_id);
    // The emptiness test is needed because all_of is true for an empty text. The trimmed ID is
    // what gets checked and returned: " abc-1 " becomes "abc-1", while "a b" is refused.
    const bool valid = !trimmed.empty() && trimmed.size() <= kMaxAppIdLength &&
                       std::ranges::all_of(trimmed, [](char c) {
                           return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
                       });
    if (!valid) return make_error("Enter a valid Phantom Portal App ID.");
    return std::string(trimmed);
}

Result<fs::path> install_phantom_runtime(const fs::path& storage, const fs::path& node,
                                         const platform::ChildClock& clock) {
    const fs::path runtime = storage / kPhantomRuntimeFolder;
    const fs::path package = runtime / "node_modules" / kPhantomServerPackage;
    // The bridge finds its profile folder by going four levels up from dist. A different layout
    // here would also move the place where the sign-in profile is kept.
    const fs::path server = package / "dist" / "bin.js";
    // Reuse needs both the exact version in the manifest and the server's entry script, since a
    // damaged install can have one without the other. A manifest that is missing, unreadable or
    // not JSON leads to a new install, not to an error.
    if (auto manifest = platform::read_regular_file(package / "package.json", kPhantomMaxManifestBytes)) {
        // With exceptions switched off, bad JSON gives a discarded value, which is_object then
        // rejects.
        const json parsed = json::parse(
            std::string_view(reinterpret_cast<const char*>(manifest->data()), manifest->size()), nullptr, false);
        if (parsed.is_object() && parsed.contains("version") && parsed["version"] == kPhantomServerVersion &&
            regular_file_at(server)) {
            return server;
        }
    }
    // Looked up only when an install is due, so a runtime that is already in place works without
    // npm.
    const std::optional<fs::path> npm = find_npm_cli(node.parent_path());
    if (!npm) return make_error("Phantom setup requires a standard Node.js/npm installation.");
    std::error_code ec;
    // Only the error code is tested, because an existing folder is fine here and makes the call
    // answer false.
    fs::create_directories(runtime, ec);
    if (ec) return make_error("Cannot create Phantom runtime directory.");
    // When the "phantom" lockfile is shipped, the install follows it and ignores the names and
    // versions given here. The lockfile therefore has to hold the same server version as the
    // constant; otherwise the reuse test above would fail at each connect and install again.
    auto installed = run_npm_install({
        .node = node,
        .npm_cli = *npm,
        .prefix = runtime,
        .package_name = std::string(kPhantomServerPackage),
        .version = std::string(kPhantomServerVersion),
        .deadline = kPhantomInstallDeadline,
        .more_packages = {{std::string(kPhantomCliPackage), std::string(kPhantomCliVersion)}},
        .environment = {{"PATH", search_path_with(node.parent_path())}},
        .clock = clock,
        .lockfile_name = "phantom",
    });
    if (!installed) return make_error("Phantom installation: " + installed.error());
    return server;
}

Result<json> run_phantom_bridge(const fs::path& node, std::string_view action,
                                const std::optional<fs::path>& server_path, const json& input,
                                std::chrono::seconds deadline, const platform::ChildClock& clock) {
    // The "--" ends Node's own options, so the script finds the action and the optional server
    // path right after the program name in process.argv. The App ID, address and endpoint travel
    // on stdin and do not appear in the argument list.
    std::vector<std::string> arguments = {"-e", std::string(kBridgeScript), "--", std::string(action)};
    if (server_path) arguments.push_back(server_path->string());
    // Inherited PHANTOM_ variables are taken out so that they cannot steer the server; for a
    // connect, the bridge then sets PHANTOM_APP_ID from the payload.
    auto ran = run_wallet_child({
        .program = node,
        .arguments = std::move(arguments),
        .remove_environment = phantom_variables(),
        .payload = input.dump(),
        .deadline = deadline,
        .clock = clock,
    });
    if (!ran) return std::move(ran).take_error();
    json output = json::parse(*ran, nullptr, false);
    // Empty output is caught here as well. Valid JSON of another kind, such as null, passes, so
    // callers still test for an object.
    if (output.is_discarded()) return make_error("Phantom bridge output was not JSON.");
    return output;
}

Result<AgentWallet> connect_phantom_wallet(const AppHandle& app, std::string_view app_id) {
    // Checked before the lock and the install, so a mistyped ID is answered at once.
    auto checked = checked_phantom_app_id(app_id);
    if (!checked) return std::move(checked).take_error();
    // A second attempt gets the error immediately and does not wait minutes behind the first. The
    // guard lives until this function returns, so it also keeps two connects from installing into
    // the same runtime folder at once.
    std::optional<PoisonableMutex::Guard> sign_in = phantom_sign_in_lock().try_lock();
    if (!sign_in) return make_error("A Phantom sign-in is already in progress.");

    auto storage = resolve_agent_wallet_storage(app);
    if (!storage) return std::move(storage).take_error();
    auto node = find_node();
    if (!node) return std::move(node).take_error();
    auto server = install_phantom_runtime(*storage, *node);
    if (!server) return std::move(server).take_error();

    auto signed_in = run_phantom_bridge(*node, "connect", *server, json{{"appId", *checked}}, kConnectDeadline);
    // The bridge's own error is dropped: a refused login, a timeout and an account without a
    // Solana address all give the same sentence.
    if (!signed_in) return make_error(std::string(kPhantomSignInFailed));
    const auto address = signed_in->is_object() ? signed_in->find("address") : signed_in->end();
    if (!signed_in->is_object() || address == signed_in->end() || !address->is_string()) {
        return make_error("Phantom did not return a Solana address.");
    }
    // The bridge has already checked that this text stands for 32 bytes: each leading "1" is one
    // zero byte, and the rest is counted from the Base58 number. A text of 32 ones passes as 32 +
    // 0.
    const std::string solana = address->get<std::string>();

    // The lookup and the write below share one hold of this lock, so another holder cannot change
    // the records between them.
    auto lock = wallet_service_lock();
    if (!lock) return std::move(lock).take_error();
    // Compared exactly, unlike a MetaMask address, because letter case carries meaning in Base58.
    // A record without an address compares unequal to any text.
    auto existing = find_agent_wallet_record(
        *storage, [&](const AgentWallet& w) { return w.provider == "phantom" && w.payment_address == solana; },
        "Cannot list wallets.");
    if (!existing) return std::move(existing).take_error();
    if (*existing) return std::move(**existing);

    const std::string id = platform::new_uuid_v4();
    const fs::path dir = *storage / id;
    std::error_code ec;
    // An existing folder counts as a failure too, so a new record never lands in a folder that was
    // already there.
    if (!fs::create_directory(dir, ec) || ec) return make_error("Cannot create wallet directory.");
    AgentWallet wallet{
        .id = id,
        .name = "Phantom Agent",
        .provider = "phantom",
        .network = "solana-mainnet",
        .created_at = current_time_seconds(),
        .status = "ready",
        .payment_address = solana,
        .notice = std::string(kPhantomConnected),
    };
    if (Status saved = write_agent_wallet_record(dir, wallet); !saved) return std::move(saved).take_error();
    return wallet;
}

Result<AgentWallet> read_phantom_balance(const fs::path& wallet_dir, AgentWallet wallet) {
    if (!wallet.payment_address) return make_error("Solana address unavailable.");
    // Stays empty when the endpoint, Node.js, the bridge run or the expected answer is missing;
    // all of these lead to the cached notice and not to an error.
    std::optional<std::string> amount;
    auto endpoint = endpoints::base_url(endpoints::kSolanaRpc);
    if (auto node = find_node(); node && endpoint) {
        // No server path is passed, because this action sends its own getBalance request to the
        // endpoint.
        auto read = run_phantom_bridge(*node, "balance", std::nullopt,
                                       json{{"address", *wallet.payment_address}, {"endpoint", *endpoint}},
                                       kBalanceDeadline);
        if (read && read->is_object() && read->contains("amount") && (*read)["amount"].is_string()) {
            amount = (*read)["amount"].get<std::string>();
        }
    }
    if (amount) {
        // The amount arrives as text in SOL, made by shifting the lamport count nine decimal
        // places: 1500000000 becomes "1.5", 5000 becomes "0.000005" and 0 becomes "0". It stays
        // text because a large count would lose digits as a floating-point number.
        wallet.balance = json{{"tokens", json::array({json{{"amount", *amount}, {"symbol", "SOL"}}})}};
        wallet.balance_updated_at = current_time_seconds();
        wallet.notice = kSolBalanceUpdated;
    } else {
        // The old balance and its time are left alone, so the time still belongs to the amount
        // shown.
        wallet.notice = kSolBalanceCached;
    }
    // Saved after a failed read too, so the stored record carries the cached notice. A failed save
    // is an error even when the amount was read.
    if (Status saved = write_agent_wallet_record(wallet_dir, wallet); !saved) return std::move(saved).take_error();
    return wallet;
}

}  // namespace zantro::agent_wallets
