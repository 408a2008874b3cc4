// AI Wallet inscription jobs: one recovery record per job in
// <app data>/AgentInscribeJobs/<job id in lower case>.json, holding the
// service's commit/build reply, the wallet that will pay and, once signed, the
// signed commit. prepare_agent_inscription records a build after the service
// answered it; sign_agent_inscription ("agent-connect", "agent-sign") has the
// AI Wallet sign only the recorded build, within the caller's limit, once.
// Both hold the process-wide job lock for their whole run and take it before
// the signer takes its wallet lock. Records are compact JSON with sorted
// keys, written to "<id>.<uuid>.tmp" (created new), flushed and renamed over
// the record. Any thread (blocking: the signer runs a child process).
#pragma once

#include "common/command_message.h"
#include "common/result.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace zantro::inscribe {

// A record file larger than this is refused as invalid.
inline constexpr std::size_t kMaxJobRecordBytes = 4'000'000;

// The record's path for a 32-hex job id (either case); creates the folder.
Result<std::filesystem::path> inscription_job_record_path(const AppHandle& app, std::string_view inscribe_id);
Result<nlohmann::json> read_inscription_job(const std::filesystem::path& path);
Status save_inscription_job(const std::filesystem::path& path, const nlohmann::json& record);

// After an accepted commit/build naming an AI Wallet: checks the reply
// against the wallet and records it (an equal record is left as it is).
Status prepare_agent_inscription(const AppHandle& app, const std::string& wallet_id,
                                 const nlohmann::json& request_body, const nlohmann::json& reply);

// The "agent-connect" and "agent-sign" wallet requests.
Result<nlohmann::json> sign_agent_inscription(const AppHandle& app, const nlohmann::json& request);

}  // namespace zantro::inscribe
