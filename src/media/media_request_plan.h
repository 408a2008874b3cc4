// Planning one media generation: the operation and its parameters object
// become the path, the body (JSON, or the text fields of a multipart form
// whose file comes from the File Box) and the flags telling how the reply is
// handled. Pure: reads only its arguments, touches no file, sends nothing.
#pragma once

#include "common/result.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace zantro::media {

struct MediaUpload {
    std::string file_box_path;
    std::string field;  // the form field that carries the file
};

struct MediaRequestPlan {
    std::string path;
    nlohmann::json body = nlohmann::json::object();
    std::optional<MediaUpload> upload;
    std::string content_type = "application/json";
    bool audio_result = false;
    bool dubbing_result = false;  // a GET without a body
};

// Errors are the user-facing sentences ("Missing text.", "Invalid voiceId
// length.", "Music duration must be 3–120 seconds.", ...).
Result<MediaRequestPlan> plan_media_request(std::string_view operation, const nlohmann::json& parameters,
                                            std::uint64_t max_text_characters);

}  // namespace zantro::media
