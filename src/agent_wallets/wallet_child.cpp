/*
 * Finds the Node.js program, runs wallet children, and turns each way a run can end into either
 * the child's standard output or a fixed sentence. run_wallet_child builds one
 * platform::SpawnOptions from the caller's WalletChild, adds the shared limits and the removed
 * variables, and hands it to platform::run_child. Only a non-zero exit reaches map_npm_error,
 * which picks its sentence by searching the child's output against an ordered table. The path
 * helpers read PATH afresh on each call.
 */
#include "agent_wallets/wallet_child.h"

#include "common/json_write.h"

#include <sys/stat.h>

#include <cstdlib>

namespace zantro::agent_wallets {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::size_t kReadChunkBytes = 8192;
constexpr auto kPollInterval = 30ms;
// How long a stream may take to end after the child has exited.
constexpr auto kOutputWait = 5s;

constexpr std::string_view kTimedOut =
    "Wallet operation timed out. Existing wallet data was kept; use Retry setup instead of creating another wallet.";

// Patterns must be written in lower case, because map_npm_error lowers the output before
// searching; an upper-case letter here would never match.
struct ErrorRow {
    std::initializer_list<std::string_view> patterns;
    std::string_view sentence;
};

// Tested in order; the first row with a pattern in the output decides.
const ErrorRow kErrorRows[] = {
    {{"ebadengine", "unsupported engine"},
     "The installed Node.js version is unsupported. Install Node.js 22 or newer and restart Zantro."},
    {{"econnreset", "etimedout", "eai_again", "enotfound", "unable to verify", "certificate", "econnrefused"},
     "A required download failed. Check internet access, proxy and certificates, then retry."},
    {{"e403", "403 forbidden", "status 403", "status code 403"},
     "A dependency download was blocked (HTTP 403). Check access to npm and GitHub release downloads, then retry."},
    {{"eperm", "eacces", "access is denied"},
     "Windows blocked access to the wallet support files. Check folder permissions and Windows Security, then "
     "retry."},
    {{"enospc"}, "There is not enough disk space for wallet support."},
    {{"module_not_found", "cannot find module", "dlopen_failed", "not a valid win32"},
     "A wallet runtime dependency is missing or incompatible. Retry setup to repair it."},
    {{"node-pre-gyp", "gyp err!"},
     "The native password-hashing dependency could not be installed. Check GitHub download access and use a "
     "supported Node.js LTS installation."},
};
// Chosen when no row matches, so also for a child that failed without printing anything.
constexpr std::string_view kOtherFailure = "Wallet support failed. Retry setup; existing wallet data was kept.";

// Changes only A to Z, whatever the locale, so the bytes of multi-byte UTF-8 characters pass
// through untouched.
std::string ascii_lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace

bool regular_file_at(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string_view trim_ascii(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n\v\f";
    const auto first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    // Both positions are inclusive, hence the + 1: for " ok\n" they are 1 and 2, so 2 - 1 + 1 = 2
    // characters remain. The result is a view into the caller's text and must not outlive it.
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

Result<fs::path> find_node() {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return make_error(std::string(kNodeRequired));
    for (const fs::path& folder : platform::split_search_path(path)) {
        const fs::path candidate = folder / "node";
        if (!regular_file_at(candidate)) continue;
        std::error_code ec;
        fs::path canonical = fs::canonical(candidate, ec);
        // A node file that cannot be resolved ends the search here; later PATH folders are not
        // tried.
        if (ec) return make_error(std::string(kNodeRequired));
        return canonical;
    }
    return make_error(std::string(kNodeRequired));
}

// With PATH unset the result holds `first` alone. A folder that PATH also names is not dropped
// from its later place.
std::string search_path_with(const fs::path& first) {
    std::vector<fs::path> folders{first};
    if (const char* path = std::getenv("PATH")) {
        for (auto& folder : platform::split_search_path(path)) folders.push_back(std::move(folder));
    }
    return platform::join_search_path(folders);
}

// Row order matters when several rows match: output holding both "EBADENGINE" and "EPERM" gets the
// Node.js version sentence, because that row is tested first.
std::string_view map_npm_error(std::string_view output) {
    const std::string lowered = ascii_lower(json_write::valid_utf8(std::string(output)));
    for (const ErrorRow& row : kErrorRows) {
        for (const std::string_view pattern : row.patterns) {
            if (lowered.find(pattern) != std::string::npos) return row.sentence;
        }
    }
    return kOtherFailure;
}

Result<std::string> run_wallet_child(const WalletChild& child) {
    // The fixed list always goes in; a caller can only add names to it, not take any out.
    std::vector<std::string> removed(std::begin(kRemovedVariables), std::end(kRemovedVariables));
    removed.insert(removed.end(), child.remove_environment.begin(), child.remove_environment.end());
    platform::SpawnOptions options{
        .program = child.program,
        .arguments = child.arguments,
        .working_folder = child.working_folder,
        .set_environment = child.environment,
        .remove_environment = std::move(removed),
        .input = child.payload,
        .deadline = child.deadline,
        .max_output_bytes = kMaxWalletChildOutput,
        .read_chunk_bytes = kReadChunkBytes,
        .poll_interval = kPollInterval,
        .output_wait = kOutputWait,
        .clock = child.clock,
    };
    auto ran = platform::run_child(options);
    if (!ran) return make_error("Could not start wallet support.");
    platform::ChildResult& result = *ran;
    // An ending other than a normal exit gets its own sentence, without an exit number and without
    // a look at the output.
    switch (result.end) {
        case platform::ChildEnd::timed_out:
            return make_error(std::string(kTimedOut));
        case platform::ChildEnd::input_failed:
            return make_error("Could not authenticate wallet operation.");
        case platform::ChildEnd::inspect_failed:
            return make_error("Cannot inspect wallet operation.");
        case platform::ChildEnd::output_unavailable:
            return make_error("Wallet output was unavailable.");
        case platform::ChildEnd::exited:
            break;
    }
    if (result.exit_code == 0) return std::move(result.output);
    // Error output that was not read to its end is left out, so the sentence then rests on
    // standard output alone. Exit code 1 with "npm ERR! code ENOSPC" gives "There is not enough
    // disk space for wallet support. (exit 1)".
    std::string combined = result.error_output_complete ? std::move(result.error_output) : std::string();
    combined += result.output;
    return make_error(std::string(map_npm_error(combined)) + " (exit " + std::to_string(result.exit_code) + ")");
}

}  // namespace zantro::agent_wallets
