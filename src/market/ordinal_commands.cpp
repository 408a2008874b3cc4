/*
 * Binds the two ordinal commands to the content fetch and the preview renderer and returns their
 * bytes as Base64, since a JSON string has to be valid UTF-8 and raw content need not be.
 */
#include "market/ordinal_commands.h"

#include "common/base64.h"
#include "market/ordinal_content.h"
#include "market/ordinal_preview.h"

#include <cstdint>
#include <span>

namespace zantro::market {
namespace {

using Json = nlohmann::json;

// A failure passes through with its own text; the bytes are viewed in place for encoding, without
// a second copy.
Result<Json> as_base64(Result<std::string> bytes) {
    if (!bytes) return std::move(bytes).take_error();
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes->data());
    return Json(base64::encode(std::span<const std::uint8_t>(data, bytes->size())));
}

Result<Json> fetch_content(const app::CommandArgs& args, const AppHandle&) {
    return as_base64(fetch_ordinal_content(args.text("inscriptionId")));
}

Result<Json> render_preview(const app::CommandArgs& args, const AppHandle&) {
    return as_base64(render_ordinal_preview(args.text("inscriptionId")));
}

}  // namespace

void register_ordinal_commands(app::CommandRegistry& registry) {
    registry.add_body("fetch_ordinal_content", fetch_content);
    registry.add_body("render_ordinal_preview", render_preview);
}

}  // namespace zantro::market
