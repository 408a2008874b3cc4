#include "ai_package/ai_runtime.h"

#include "ai_package/ai_package_settings.h"
#include "ai_package/browser_policy.h"
#include "common/json_decode.h"
#include "common/json_write.h"
#include "platform/account_folders.h"
#include "platform/child_process.h"
#include "platform/remove_tree.h"
#include "platform/uuid.h"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

namespace zantro::ai_package {
namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

// Reply lines run up to 4 MB; a large buffer reads one in few calls.
constexpr std::size_t kReadBufferBytes = 65536;
// The account the worker (and so its browser) runs under when we are root:
// Chromium refuses to keep its sandbox as root.
constexpr std::string_view kUnprivilegedAccount = platform::kPreviewAccountName;
// The copy of the worker's files for that account: "/tmp/zantro-ai-runtime-XXXXXX".
constexpr std::string_view kWorkerCopyPrefix = "zantro-ai-runtime-";
// The account's own home and temporary folder while the worker runs (npm and
// npx, started for MCP servers, keep their cache there).
constexpr std::string_view kWorkerHomePrefix = "zantro-ai-home-";

constexpr std::array<std::string_view, 7> kPackageActions = {
    "mcp.read", "mcp.call", "browser.read", "browser.interact", "browser.screenshot", "bitcoin.read",
    "inscription.plan",
};

std::atomic<std::int64_t> g_reply_wait_ms{30'000};

std::mutex g_mcp_source_mutex;
McpConfigSource g_mcp_source;

std::optional<platform::ChildAccount> worker_account() { return platform::account_for_children(kUnprivilegedAccount); }

// What the worker runs from: the resource folder itself, or, when the
// worker's account cannot read it (a checkout inside root's home, mode 0700),
// a copy made for it.
struct WorkerFiles {
    fs::path node;
    fs::path script;
    // The copy, removed when the worker ends; empty when none was made.
    fs::path copy;
};

// The text for a program folder that the worker's account cannot read and
// that could not be copied for it either.
std::string unreadable_text(const fs::path& path, std::string_view reason) {
    return "The AI runtime account " + std::string(kUnprivilegedAccount) + " cannot read " + path.string() +
           " and a readable copy could not be made (" + std::string(reason) +
           "). Move the Zantro folder where other accounts can enter it, or let them enter each folder above it "
           "(chmod o+x).";
}

Result<WorkerFiles> readable_worker_files(const fs::path& node, const fs::path& script,
                                          const std::optional<platform::ChildAccount>& account) {
    WorkerFiles files{.node = node, .script = script, .copy = {}};
    if (!account) return files;
    auto blocked = platform::first_unreadable_path(script, *account);
    if (!blocked) blocked = platform::first_unreadable_path(node, *account, true);
    if (!blocked) return files;
    auto copy = platform::make_private_folder(kWorkerCopyPrefix);
    if (!copy) return make_error(unreadable_text(*blocked, copy.error()));
    std::error_code error;
    // Root owns the copy; the account may read and run it, never change it.
    fs::permissions(*copy, fs::perms(0755), error);
    const fs::path runtime = *copy / script.parent_path().filename();
    Status copied = error ? Status(make_error(error.message())) : platform::copy_readable_tree(script.parent_path(), runtime);
    if (copied) {
        fs::copy_file(node, *copy / "node", error);
        if (!error) fs::permissions(*copy / "node", fs::perms(0755), error);
        if (error) copied = make_error(error.message());
    }
    if (!copied) {
        (void)platform::remove_tree(*copy);
        return make_error(unreadable_text(*blocked, copied.error()));
    }
    files.node = *copy / "node";
    files.script = runtime / script.filename();
    files.copy = *copy;
    return files;
}

bool is_executable_file(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

Result<std::string> mcp_config(const AppHandle& app) {
    McpConfigSource source;
    {
        std::lock_guard lock(g_mcp_source_mutex);
        source = g_mcp_source;
    }
    if (!source) return std::string(R"({"servers":[]})");
    return source(app);
}

// After its input closes the worker closes its browser and exits; this is how
// long it gets before its process group is killed.
constexpr auto kWorkerExitGrace = std::chrono::milliseconds(2000);

}  // namespace

class AiRuntime {
public:
    AiRuntime(int pid, Fd input, Fd output, std::vector<fs::path> folders)
        : m_pid(pid), m_input(std::move(input)), m_output(std::move(output)), m_folders(std::move(folders)) {}
    ~AiRuntime() {
        m_input.reset();
        platform::end_child_group(m_pid, kWorkerExitGrace);
        m_output.reset();
        // Nothing of the worker runs any more: its home and the copy of its
        // files go.
        for (const fs::path& folder : m_folders) (void)platform::remove_tree(folder);
    }
    AiRuntime(const AiRuntime&) = delete;
    AiRuntime& operator=(const AiRuntime&) = delete;

    bool write_line(const std::string& line) { return platform::write_to_child(m_input.get(), line).ok(); }

    // The next line, or none when the wait ends first or the output has
    // ended, failed or broken a limit (then it stays so). The requester reads
    // the worker's output itself: a reader thread in between would add a
    // thread hand-off to every reply, and the worker writes nothing that is
    // not the reply to a request.
    std::optional<std::string> next_line(std::chrono::milliseconds wait) {
        const auto until = std::chrono::steady_clock::now() + wait;
        std::size_t searched = 0;
        while (!m_broken) {
            const std::size_t lf = m_pending.find('\n', searched);
            if (lf != std::string::npos) return take_line(lf);
            searched = m_pending.size();
            // One byte past the cap may still be the CR of a line that ends
            // at the cap.
            if (m_pending.size() > kMaxReplyLineBytes + 1) break;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() < 0) return std::nullopt;
            std::array<char, kReadBufferBytes> buffer;
            auto got = platform::read_from_child(m_output.get(), buffer, left);
            if (got && !*got) return std::nullopt;
            if (!got || **got == 0) break;
            m_pending.append(buffer.data(), **got);
        }
        m_broken = true;
        return std::nullopt;
    }

private:
    std::optional<std::string> take_line(std::size_t lf) {
        std::string line;
        if (lf + 1 == m_pending.size()) {
            // The usual case: the buffer holds one whole line.
            line = std::move(m_pending);
            m_pending.clear();
            line.pop_back();
        } else {
            line.assign(m_pending, 0, lf);
            m_pending.erase(0, lf + 1);
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > kMaxReplyLineBytes || !json_write::is_valid_utf8(line)) {
            m_broken = true;
            return std::nullopt;
        }
        return line;
    }

    int m_pid;
    Fd m_input;
    Fd m_output;
    // Bytes read past the last whole line.
    std::string m_pending;
    bool m_broken = false;
    std::vector<fs::path> m_folders;
};

Result<LockedSlot> lock_runtime_slot(std::string_view busy_text) {
    static PoisonableMutex lock("");
    static RuntimeSlot slot;
    auto guard = lock.lock();
    if (!guard) return make_error(std::string(busy_text));
    return LockedSlot{std::move(*guard), &slot};
}

std::optional<std::string> find_runtime_node(const AppHandle& app) {
    if (!app.resource_folder.empty()) {
        const fs::path beside = app.resource_folder.parent_path() / "node22" / "bin" / "node";
        if (is_executable_file(beside)) return beside.string();
    }
    const char* path = std::getenv("PATH");
    for (const auto& folder : platform::split_search_path(path ? path : "")) {
        if (!folder.is_absolute()) continue;
        if (is_executable_file(folder / "node")) return (folder / "node").string();
    }
    return std::nullopt;
}

Result<std::unique_ptr<AiRuntime>> start_ai_runtime(const AppHandle& app) {
    if (app.resource_folder.empty()) return make_error("Package resources unavailable.");
    const fs::path script = app.resource_folder / kWorkerScript;
    std::error_code error;
    if (!fs::is_regular_file(script, error)) return make_error(std::string(kRuntimeMissing));
    if (script.parent_path().empty()) return make_error("Invalid runtime path.");
    auto node = find_runtime_node(app);
    if (!node) return make_error(std::string(kNodeMissing));
    const auto account = worker_account();
    auto files = readable_worker_files(*node, script, account);
    if (!files) return std::move(files).take_error();
    std::vector<fs::path> folders;
    if (!files->copy.empty()) folders.push_back(files->copy);
    const auto remove_folders = [&] {
        for (const fs::path& made : folders) (void)platform::remove_tree(made);
    };

    platform::SpawnOptions options{
        .program = files->node,
        .arguments = {files->script.string()},
        .working_folder = files->script.parent_path(),
        .remove_environment = {"NODE_OPTIONS", "NODE_PATH"},
        .run_as = account,
    };
    if (account) {
        // Our HOME and temporary folder belong to root; the account gets its
        // own, so what it starts (npx for an MCP server) can keep a cache.
        auto home = platform::make_private_folder(kWorkerHomePrefix, account);
        if (!home) {
            remove_folders();
            return make_error("The AI runtime could not make a home folder for " + std::string(kUnprivilegedAccount) +
                              ": " + home.error());
        }
        folders.push_back(*home);
        for (const char* name : {"HOME", "TMPDIR", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
            options.set_environment.emplace_back(name, home->string());
        }
    }
    auto child = platform::start_piped_child(options);
    if (!child) {
        remove_folders();
        return make_error(std::string(kNodeMissing));
    }
    return std::make_unique<AiRuntime>(child->pid, std::move(child->input), std::move(child->output), std::move(folders));
}

namespace {

// The request line, members in ascending key order, written piece by piece
// so that neither the configuration nor the input is copied into a request
// object first. The configuration, the input and the policy come as their
// compact JSON texts, written from nlohmann::json, which keeps object keys
// sorted, so every object inside is in ascending key order too.
std::string request_line(std::string_view action, std::string_view config_text, const std::string& id,
                         std::string_view input_text, std::string_view policy_text) {
    std::string line;
    line.reserve(input_text.size() + config_text.size() + policy_text.size() + 128);
    line += "{\"action\":";
    json_write::append(line, Json(action));
    line += ",\"config\":";
    line += config_text;
    line += ",\"id\":";
    json_write::append(line, Json(id));
    line += ",\"input\":";
    line += input_text;
    line += ",\"policy\":";
    line += policy_text;
    line += "}\n";
    return line;
}

std::string json_text(const Json& value) {
    std::string text;
    json_write::append(text, value);
    return text;
}

// Writes one request line and reads its reply.
Result<Json> exchange_line(AiRuntime& runtime, const std::string& id, const std::string& line) {
    if (!runtime.write_line(line)) return make_error(std::string(kRuntimeStopped));

    auto reply_line = runtime.next_line(std::chrono::milliseconds(g_reply_wait_ms.load()));
    if (!reply_line) return make_error(std::string(kRuntimeTimedOut));
    auto reply = decode::parse(*reply_line);
    if (!reply) return make_error(std::string(kInvalidRuntimeResponse));
    const Json* reply_id = reply->is_object() && reply->contains("id") ? &(*reply)["id"] : nullptr;
    if (reply_id == nullptr || !reply_id->is_string() || reply_id->get<std::string>() != id) {
        return make_error(std::string(kRuntimeMismatch));
    }
    const auto ok = reply->find("ok");
    if (ok != reply->end() && ok->is_boolean() && ok->get<bool>()) {
        const auto result = reply->find("result");
        return result == reply->end() ? Json(nullptr) : std::move(*result);
    }
    const auto message = reply->find("error");
    if (message != reply->end() && message->is_string()) return make_error(message->get<std::string>());
    return make_error(std::string(kOperationFailed));
}

}  // namespace

Result<Json> send_worker_request(AiRuntime& runtime, std::string_view action, const Json& input, const Json& config,
                                 const Json& policy) {
    const std::string id = platform::new_uuid_v4();
    return exchange_line(runtime, id, request_line(action, json_text(config), id, json_text(input), json_text(policy)));
}

void stop_ai_runtime(RuntimeSlot& slot) { slot.runtime.reset(); }

bool is_runtime_fault(std::string_view text) {
    return text.find("runtime stopped") != std::string_view::npos || text.find("timed out") != std::string_view::npos ||
           text.find("mismatch") != std::string_view::npos;
}

Result<Json> run_package_action(const AppHandle& app, std::string_view action, const Json& input) {
    bool known = false;
    for (const auto name : kPackageActions) known = known || name == action;
    if (!known) return make_error("Unknown tool operation.");
    std::string input_text;
    json_write::append(input_text, input);
    if (input_text.size() > kMaxToolInputBytes) return make_error("Tool input is too large.");

    std::string config = "null";
    if (action == "bitcoin.read" || action == "inscription.plan") {
        auto guard = package_settings_lock().lock();
        if (!guard) return std::move(guard).take_error();
        auto settings = read_package_settings(app);
        if (!settings) return std::move(settings).take_error();
        config = json_text(package_settings_config(*settings));
    } else if (action.starts_with("mcp.")) {
        auto mcp = mcp_config(app);
        if (!mcp) return std::move(mcp).take_error();
        config = std::move(*mcp);
    }

    auto locked = lock_runtime_slot("The AI Browser runtime is busy.");
    if (!locked) return std::move(locked).take_error();
    RuntimeSlot& slot = *locked->slot;
    auto policy = read_browser_policy_text(app);
    if (!policy) return std::move(policy).take_error();
    if (!slot.runtime) {
        auto started = start_ai_runtime(app);
        if (!started) return std::move(started).take_error();
        slot.runtime = std::move(*started);
    }
    // The input's text, written once for the size check above, goes into
    // the line as it is.
    const std::string id = platform::new_uuid_v4();
    auto result = exchange_line(*slot.runtime, id, request_line(action, config, id, input_text, *policy));
    if (!result && is_runtime_fault(result.error())) stop_ai_runtime(slot);
    return result;
}

Result<Json> stop_package_runtime(const AppHandle& app) {
    (void)run_package_action(app, "browser.interact", Json{{"action", "close_all"}});
    auto locked = lock_runtime_slot("The AI Browser runtime is busy.");
    if (!locked) return std::move(locked).take_error();
    stop_ai_runtime(*locked->slot);
    return Json(nullptr);
}

void set_worker_reply_wait(std::chrono::milliseconds wait) { g_reply_wait_ms = wait.count(); }

void set_mcp_worker_config_source(McpConfigSource source) {
    std::lock_guard lock(g_mcp_source_mutex);
    g_mcp_source = std::move(source);
}

}  // namespace zantro::ai_package
