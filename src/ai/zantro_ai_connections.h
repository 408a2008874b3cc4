// Saved AI connections: one file per cloud provider in the application data
// folder (ai-openai.dpapi, ai-claude.dpapi) holding the sealed JSON record
// {model, api_key}, sealed and opened only through protect_secret. Every
// operation reads the file afresh; there is no cache and no lock. Callers run
// these inside their own command task (zantro_ai_saved_model on the
// delivering thread). The key leaves this module only to the request that
// needs it.
#pragma once

#include "ai/zantro_ai.h"
#include "ai/zantro_ai_records.h"
#include "common/command_message.h"
#include "common/result.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zantro::ai {

inline constexpr std::string_view kOpenAiConnectionFile = "ai-openai.dpapi";
inline constexpr std::string_view kClaudeConnectionFile = "ai-claude.dpapi";
inline constexpr std::string_view kLocalNeedsNoKey = "Local models do not require an API key.";

// The provider's file in the application data folder (not created). Fails
// with kLocalNeedsNoKey for "local" and with the resolver's text when the
// folder cannot be resolved.
Result<std::filesystem::path> saved_connection_path(const AppHandle& app, Provider provider);

// The saved record, none when no file exists, or: the path errors, "Could not
// read the saved AI connection.", the texts of protect_secret, "Could not
// decode the saved AI connection.".
Result<std::optional<SavedConnection>> read_saved_connection(const AppHandle& app, Provider provider);

// The key a model call uses: none for "local"; the given key unchanged when
// one came (even blank: it never falls back); else the saved one, if any.
Result<std::optional<std::string>> resolve_api_key(const AppHandle& app, Provider provider,
                                                   const std::optional<std::string>& given);

// The sealed record (model trimmed, key as given). Fails with "Could not
// encode the AI connection." or the texts of protect_secret; a sealed form
// that could not be opened again (over 4096 bytes) is refused with "Invalid
// secret size" before anything is sent or written.
Result<std::vector<std::uint8_t>> seal_saved_connection(std::string_view model, std::string_view api_key);

// The temporary sibling a write goes through: the target's name with its
// extension replaced by a fresh random UUID and ".tmp".
std::filesystem::path connection_temporary_path(const std::filesystem::path& target);

// Puts the sealed bytes in place through "<stem>.<uuid>.tmp" beside the target
// (mode 0600), renamed over it. Fails with "Could not resolve the AI settings
// folder.", "Could not create the AI settings folder." or "Could not save the
// encrypted AI connection."; the old file is then left as it was.
Status write_saved_connection(const std::filesystem::path& path, std::span<const std::uint8_t> sealed);

}  // namespace zantro::ai
