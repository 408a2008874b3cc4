// One media generation from the saved settings to the reply: capability
// check, plan, the day's count stored before anything is sent, the request,
// and the result (audio saved into the File Box root, voice previews
// unpacked, a finished dub downloaded, JSON passed through under a size
// limit). Blocks; any thread.
#pragma once

#include "common/command_message.h"
#include "common/result.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <span>
#include <string_view>

namespace zantro::media {

// The public host of the cloud storage a finished dub is fetched from.
inline constexpr std::string_view kDubbingStorageHost = "storage.googleapis.com";
inline constexpr std::size_t kMaxJsonResultBytes = 100'000;

Result<nlohmann::json> run_elevenlabs_operation(const AppHandle& app, std::string_view operation,
                                                const nlohmann::json& parameters);

// Stores audio in the File Box root as elevenlabs-<uuid>.mp3.
Result<nlohmann::json> save_generated_audio(const AppHandle& app, std::span<const std::uint8_t> bytes);

// The address rule for a finished dub's download.
bool is_dubbing_output_address(std::string_view url);

}  // namespace zantro::media
