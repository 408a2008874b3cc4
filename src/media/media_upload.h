// The recording of a speech-to-text, voice-cloning or dubbing request: a file
// already in the File Box, resolved without following links, checked by
// extension and size (1 byte to 16 MiB), read through the entry that was
// resolved, and framed as a multipart form body with the plan's text fields.
// Runs under the media settings lock, so a failure costs no request.
#pragma once

#include "common/command_message.h"
#include "common/result.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace zantro::media {

inline constexpr std::size_t kMaxUploadBytes = 16 * 1024 * 1024;

struct MediaUploadBody {
    std::string body;
    std::string content_type;  // multipart/form-data; boundary=...
};

// The form body for `fields` (the plan's body: strings only) and the file at
// `file_box_path`, sent in the part named `field` as input.<ext>.
Result<MediaUploadBody> attach_media_upload(const AppHandle& app, const nlohmann::json& fields,
                                            std::string_view file_box_path, std::string_view field);

}  // namespace zantro::media
