/*
 * Gets the Xverse wallet CLI into a state where it can be run, and writes the adapter script that
 * runs it. prepare_xverse_runtime finds Node.js, checks its version, and tests the installed
 * runtime by really starting it. If any test fails, it installs the package, rebuilds the native
 * module, repeats the checks and only then writes the ready marker. The marker file is what
 * carries the runtime's state from one call to the next. Children are started through
 * run_wallet_child or run_npm_install, each with its own deadline.
 */
#include "agent_wallets/xverse_runtime.h"

#include "agent_wallets/wallet_child.h"
#include "common/atomic_file.h"
#include "agent_wallets/npm_install.h"
#include "common/json_write.h"
#include "platform/data_folders.h"
#include "platform/whole_file.h"

#include <charconv>
#include <sys/stat.h>

namespace zantro::agent_wallets {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kNodeVersionDeadline = 10s;
constexpr auto kNpmDeadline = 240s;
constexpr auto kCheckDeadline = 30s;
// The ready marker is 14 bytes; anything much longer is not ours.
constexpr std::size_t kMaxMarkerBytes = 4096;

// Run with node -e, where no script file takes a place in the argument list, so process.argv[1] is
// the module path. Hashing a fixed text proves that the native part works as well as loads. "ok"
// is printed without a line end, which check_argon2 relies on.
constexpr std::string_view kArgon2Check =
    "const a=require(process.argv[1]);a.hash('zantro-runtime-check').then(()=>process.stdout.write('ok')).catch(()=>"
    "process.exit(1))";

// The adapter: secrets come only over stdin; the CLI runs inside this process
// with an argument list and environment that the script builds itself, and a
// failure prints one of two fixed lines that carry nothing of the error.
constexpr std::string_view kRunnerLines =
    R"(// Zantro-owned adapter. Secrets arrive only over stdin; no arbitrary CLI arguments are accepted here.
"use strict";
const { pathToFileURL } = require("node:url");
const ACTIONS = {
  status: ["wallet", "status", "--json"],
  create: ["wallet", "create", "--json"],
  addresses: ["bitcoin", "receive", "--json"],
  balance: ["bitcoin", "balance", "--json"],
  backup: ["wallet", "export", "--json"],
};
const MAX_INPUT = 16384;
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
    const action = process.argv[3];
    const words = Object.prototype.hasOwnProperty.call(ACTIONS, action) ? ACTIONS[action] : null;
    if (!words || typeof request.password !== "string" || typeof request.home !== "string") {
      throw new Error("invalid request");
    }
    process.env.XVERSE_HOME = request.home;
    process.env.XVERSE_PASSWORD = request.password;
    process.env.XVERSE_CLI_USES_DAEMON = "false";
    delete process.env.XVERSE_MNEMONIC;
    delete process.env.XVERSE_DAEMON_TOKEN;
    request = null;
    process.argv = [process.execPath, cli, "--network", "mainnet", ...words];
    await import(pathToFileURL(cli).href);
  } catch (error) {
    const code = error !== null && typeof error === "object" ? error.code : undefined;
    const missing = code === "MODULE_NOT_FOUND" || code === "ERR_MODULE_NOT_FOUND" || code === "ERR_DLOPEN_FAILED";
    const diagnosis = missing ? "MODULE_NOT_FOUND: Wallet runtime dependency unavailable." : "Wallet operation failed.";
    process.stderr.write(diagnosis + "\n");
    process.exitCode = 1;
  }
});
)";

// Expects bare LF line ends: "a\nb" becomes "a\r\nb", but a CR already in the text would be
// doubled.
std::string with_crlf(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::string_view trim(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n\v\f";
    const auto first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// The content must equal the version text exactly, with nothing trimmed. A marker that is absent,
// unreadable or over the size limit counts as not current, which leads to a new install.
bool marker_is_current(const fs::path& storage) {
    auto marker = platform::read_regular_file(
        storage / platform::kXverseRuntimeFolder / platform::kXverseReadyMarkerFile, kMaxMarkerBytes);
    return marker &&
           std::string_view(reinterpret_cast<const char*>(marker->data()), marker->size()) == kXverseRuntimeVersion;
}

// Stops at the first failed test, so the hashing child starts only after the CLI has answered and
// the marker matches. The error text of check_argon2 is dropped here, since a failure just means
// that an install is due.
bool runtime_is_ready(const fs::path& storage, const fs::path& node, const platform::ChildClock& clock) {
    return check_xverse_cli(storage, node, clock) && marker_is_current(storage) && check_argon2(storage, node, clock);
}

}  // namespace

// The text is converted once, on the first call, and kept for the life of the program, so the
// returned view stays valid.
std::string_view xverse_runner_script() {
    static const std::string script = with_crlf(kRunnerLines);
    return script;
}

// "v22.1.0\n" is trimmed, loses its "v" and is cut at the first dot, leaving "22". Text without a
// dot is kept whole.
std::optional<unsigned> node_major_version(std::string_view output) {
    const std::string text = json_write::valid_utf8(std::string(output));
    std::string_view version = trim(text);
    while (version.starts_with('v')) version.remove_prefix(1);
    version = version.substr(0, version.find('.'));
    // std::from_chars does not accept a leading plus sign, so one is taken off first.
    if (version.starts_with('+')) version.remove_prefix(1);
    if (version.empty()) return std::nullopt;
    unsigned major = 0;
    const auto [end, error] = std::from_chars(version.data(), version.data() + version.size(), major);
    // The digits must fill the whole part: "22rc" stops early at "r" and gives none, as does a
    // number too large for unsigned.
    if (error != std::errc() || end != version.data() + version.size()) return std::nullopt;
    return major;
}

// The file test comes first to avoid starting a child that could not succeed. A child that times
// out or fails gives false, just like a wrong version.
bool check_xverse_cli(const fs::path& storage, const fs::path& node, const platform::ChildClock& clock) {
    const fs::path cli = storage / kXverseCliPath;
    if (!regular_file_at(cli)) return false;
    auto ran = run_wallet_child(
        {.program = node, .arguments = {cli.string(), "--version"}, .deadline = kCheckDeadline, .clock = clock});
    return ran && trim(json_write::valid_utf8(*ran)) == kXverseCliVersion;
}

Status check_argon2(const fs::path& storage, const fs::path& node, const platform::ChildClock& clock) {
    auto ran = run_wallet_child({.program = node,
                                 .arguments = {"-e", std::string(kArgon2Check), (storage / kArgon2Path).string()},
                                 .deadline = kCheckDeadline,
                                 .clock = clock});
    if (!ran) return std::move(ran).take_error();
    // Compared without trimming, so anything else the module prints to standard output makes the
    // check fail.
    if (*ran != "ok") return make_error("Native wallet support verification failed.");
    return {};
}

Result<fs::path> prepare_xverse_runtime(const fs::path& storage, const platform::ChildClock& clock) {
    auto node = find_node();
    if (!node) return std::move(node).take_error();
    // The version is settled before anything is written, so an unsuitable Node.js leaves the
    // storage folder as it was.
    auto version = run_wallet_child(
        {.program = *node, .arguments = {"--version"}, .deadline = kNodeVersionDeadline, .clock = clock});
    if (!version) return make_error("Node.js check: " + version.error());
    const std::optional<unsigned> major = node_major_version(*version);
    // An answer that cannot be parsed is treated like a version that is too old.
    if (!major || *major < kLeastNodeMajor) {
        return make_error("Xverse dependencies require Node.js 22 or newer. Install Node.js LTS and restart Zantro.");
    }
    const fs::path node_folder = node->parent_path();
    const fs::path runtime = storage / platform::kXverseRuntimeFolder;

    // A ready runtime skips the whole install and goes straight to writing the adapter.
    if (!runtime_is_ready(storage, *node, clock)) {
        const std::optional<fs::path> npm = find_npm_cli(node_folder);
        if (!npm) return make_error("Wallet support requires a standard Node.js/npm installation.");
        std::error_code ec;
        fs::create_directories(runtime, ec);
        if (ec) return make_error("Cannot prepare wallet support.");
        // Puts the chosen Node.js folder first, so a program that npm or a build script looks up
        // by name is taken from there before the rest of PATH. Both npm runs below share it.
        const std::vector<std::pair<std::string, std::string>> environment = {{"PATH", search_path_with(node_folder)}};
        auto installed = run_npm_install({
            .node = *node,
            .npm_cli = *npm,
            .prefix = runtime,
            .package_name = std::string(kXversePackageName),
            .version = std::string(kXversePackageVersion),
            .deadline = kNpmDeadline,
            .environment = environment,
            .clock = clock,
            .lockfile_name = "xverse",
        });
        if (!installed) return make_error("Xverse package installation: " + installed.error());
        // Install scripts stay off for the whole tree; only the password
        // hashing module runs its own build, for the local Node.js.
        auto rebuilt = run_wallet_child({
            .program = *node,
            .arguments = {npm->string(), "rebuild", "argon2", "--ignore-scripts=false", "--foreground-scripts",
                          "--prefix", runtime.string()},
            .working_folder = runtime,
            .environment = environment,
            .deadline = kNpmDeadline,
            .clock = clock,
        });
        if (!rebuilt) return make_error("Xverse native dependency installation: " + rebuilt.error());

        // A zero exit from npm does not prove that the runtime works, so both checks run again on
        // the new files.
        if (!check_xverse_cli(storage, *node, clock)) return make_error("Wallet support verification failed.");
        if (Status native = check_argon2(storage, *node, clock); !native) {
            return make_error("Xverse native dependency check: " + native.error());
        }
        // Written last, after both checks have passed: a first install that breaks off earlier
        // leaves no marker, and the next call installs again. Because the marker holds
        // kXverseRuntimeVersion, changing that constant makes existing runtimes reinstall.
        if (!files::write_file_atomically(runtime / platform::kXverseReadyMarkerFile, kXverseRuntimeVersion,
                                          {.mode = 0644})) {
            return make_error("Cannot finish wallet support setup.");
        }
    }
    // Also done when the runtime was already ready, so the adapter on disk matches the text built
    // into this program even if the file was changed or deleted.
    if (!files::write_file_atomically(storage / platform::kXverseRunnerScript, xverse_runner_script(),
                                      {.mode = 0644})) {
        return make_error("Cannot prepare wallet adapter.");
    }
    return std::move(node).value();
}

}  // namespace zantro::agent_wallets
