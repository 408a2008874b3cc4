// The AI runtime slot: one long-lived Node.js worker
// (resources/zantro-ai-runtime/worker.mjs) that carries out every package
// action of the assistant (the isolated browser, Bitcoin Rozi reads, MCP
// servers, inscription plans). It is started on the first package call, held
// in one process-wide slot, and spoken to over its standard streams: one JSON
// request line, one JSON reply line echoing the request's id, at most 30 s
// later. A write failure, a silent or vanished worker, or a reply for another
// request ends it; the next call starts a fresh one.
//
// The worker runs in a process group of its own; ending it kills the group,
// so the browser and MCP servers it started go with it. When the program runs
// as root the worker runs under the unprivileged preview account, so that
// the browser keeps its sandbox.
//
// Any thread (calls block for up to one request); the slot lock serializes
// every use of the worker.
#pragma once

#include "common/command_message.h"
#include "common/poisonable_mutex.h"
#include "common/result.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zantro::ai_package {

inline constexpr std::string_view kRuntimeStopped = "The AI Browser runtime stopped.";
inline constexpr std::string_view kRuntimeTimedOut =
    "The operation timed out; inspect the browser before retrying an action.";
inline constexpr std::string_view kRuntimeMismatch = "Browser runtime response mismatch.";
inline constexpr std::string_view kInvalidRuntimeResponse = "Invalid browser runtime response.";
inline constexpr std::string_view kOperationFailed = "AI Browser operation failed.";
inline constexpr std::string_view kRuntimeMissing =
    "The Zantro AI runtime is missing. Build using the Zantro AI profile.";
inline constexpr std::string_view kNodeMissing =
    "Install standard Node.js 22.18+ and restart Zantro. The browser runtime could not start.";

// Where the worker script lies under the resource folder.
inline constexpr std::string_view kWorkerScript = "zantro-ai-runtime/worker.mjs";
// Longest reply line read from the worker (longer ends the reader).
inline constexpr std::size_t kMaxReplyLineBytes = 4'000'000;
// Largest input of one package call, as compact JSON.
inline constexpr std::size_t kMaxToolInputBytes = 48'000;

class AiRuntime;

// The slot: the lock and the worker it guards.
struct RuntimeSlot {
    std::unique_ptr<AiRuntime> runtime;
};
struct LockedSlot {
    PoisonableMutex::Guard guard;
    RuntimeSlot* slot;
};
// Takes the slot lock; `busy_text` is the answer when an earlier holder failed
// (each caller names the lock in its own words).
Result<LockedSlot> lock_runtime_slot(std::string_view busy_text);

Result<std::unique_ptr<AiRuntime>> start_ai_runtime(const AppHandle& app);
// One request and its reply. `config` and `policy` go into the request line
// as given.
Result<nlohmann::json> send_worker_request(AiRuntime& runtime, std::string_view action, const nlohmann::json& input,
                                           const nlohmann::json& config, const nlohmann::json& policy);
// Ends the worker and its process group and empties the slot.
void stop_ai_runtime(RuntimeSlot& slot);
bool is_runtime_fault(std::string_view text);

// The body of zantro_ai_package_call and of zantro_ai_package_stop.
Result<nlohmann::json> run_package_action(const AppHandle& app, std::string_view action, const nlohmann::json& input);
Result<nlohmann::json> stop_package_runtime(const AppHandle& app);

// How long a request waits for its reply; tests shorten it.
void set_worker_reply_wait(std::chrono::milliseconds wait);

// The MCP server configuration given to `mcp.*` actions, as the compact JSON
// text that goes into the request line (keys in ascending order); the MCP
// store installs its source at start-up. Without one: {"servers":[]}.
using McpConfigSource = std::function<Result<std::string>(const AppHandle& app)>;
void set_mcp_worker_config_source(McpConfigSource source);

// The Node.js program the worker runs on: the Node.js 22 set up beside the
// program (<program folder>/node22/bin/node) when present, else `node` on PATH.
std::optional<std::string> find_runtime_node(const AppHandle& app);

}  // namespace zantro::ai_package
