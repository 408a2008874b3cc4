// Files of the File Box as inscription sources: the "file-box-files" wallet
// action reads 1 to 100 named files (exact File Box paths, each 1 to 380,000
// bytes, together at most 380,000) and answers one row per path with its
// name, MIME type, size and base64 bytes. Reads through the File Box's
// confined layer only: links, FIFOs, sockets and devices are refused before
// anything is opened, and the opened file must be the entry that was checked.
// Writes nothing and takes no lock; any thread (blocking).
#pragma once

#include "common/command_message.h"
#include "common/result.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string_view>

namespace zantro::inscribe {

inline constexpr std::size_t kMaxSourcePaths = 100;
inline constexpr std::size_t kMaxSourcePathBytes = 2048;
inline constexpr std::size_t kMaxInscriptionContentBytes = 380'000;

// The MIME type of a file name by its last extension (any case), else
// "application/octet-stream".
std::string_view inscription_content_type(std::string_view file_name);

// request: {"action": "file-box-files", "paths": [...]}, exactly these two
// members. Answers the rows in request order, or one of the fixed sentences.
Result<nlohmann::json> load_inscription_files(const AppHandle& app, const nlohmann::json& request);

}  // namespace zantro::inscribe
