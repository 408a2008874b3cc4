// Pictures the model may look at: one File Box image with a question
// (zantro_ai_read_image), and screenshots the user attaches to an agent request
// inside a tool step's input. Both accept only PNG images in base64 data URLs,
// are checked completely before anything is sent, and store nothing. Any
// thread.
#pragma once

#include "ai/zantro_ai_records.h"
#include "ai/zantro_ai_tools.h"
#include "common/command_message.h"
#include "common/result.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace zantro::ai {

// Limits of one image question.
inline constexpr std::size_t kMaxImageSourcePathBytes = 2048;
inline constexpr std::size_t kMaxImageQuestionBytes = 12'000;
inline constexpr std::size_t kMaxImageUrlBytes = 8'388'608;
// Limits of attached screenshots, over the whole input list.
inline constexpr std::size_t kMaxScreenshots = 3;
inline constexpr std::size_t kMaxScreenshotUrlBytes = 2'400'000;
inline constexpr std::uint32_t kMaxScreenshotSide = 1600;

// The system instructions of an image question.
extern const std::string_view kImageInspectionInstructions;

// Nothing, or the first failure met walking the entries and their parts in
// order: "Attach up to 3 user screenshots.", "Missing prepared screenshot.",
// "Prepared screenshot exceeds its transfer limit.", "Only prepared PNG
// screenshots are accepted.", "Invalid screenshot data.", "Invalid screenshot
// PNG header.", "Screenshot dimensions exceed their limit.".
Status check_screenshot_content(const nlohmann::json& input);

struct ImageQuestion {
    Provider provider = Provider::openai;
    std::string_view model;
    std::optional<std::string> api_key;
    std::string_view image_url;    // "data:image/png;base64,..."
    std::string_view source_path;  // a label in the message, never opened
    std::string_view question;     // sent untrimmed
    std::chrono::milliseconds timeout = kToolStepTimeout;
};

// Checks the input ("Image inspection input exceeds its limit.", "Only a
// prepared PNG image is accepted.", "Invalid prepared PNG data.", "Invalid
// prepared PNG header.") and runs one tool step without tools.
Result<ToolStepResult> read_image(const AppHandle& app, const ImageQuestion& question);

}  // namespace zantro::ai
