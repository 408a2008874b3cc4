/*
 * Keeps a cloud provider's model name and API key on disk in sealed form and gets them back.
 * Reading goes from provider to path, to sealed bytes, to plain JSON, to record; resolve_api_key
 * sits on top of that for a call that brought no key. Writing is split in two:
 * seal_saved_connection yields the bytes and write_saved_connection puts them in place, so a
 * caller can learn that sealing fails before touching the disk.
 */
#include "ai/zantro_ai_connections.h"

#include "ai/zantro_ai_text.h"
#include "app/protect_secret.h"
#include "common/atomic_file.h"
#include "platform/uuid.h"
#include "platform/whole_file.h"

#include <sodium.h>

#include <system_error>

namespace zantro::ai {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kCouldNotReadSaved = "Could not read the saved AI connection.";
constexpr std::string_view kCouldNotDecodeSaved = "Could not decode the saved AI connection.";
constexpr std::string_view kCouldNotEncode = "Could not encode the AI connection.";
constexpr std::string_view kNoSettingsFolder = "Could not resolve the AI settings folder.";
constexpr std::string_view kCouldNotCreateFolder = "Could not create the AI settings folder.";
constexpr std::string_view kCouldNotSave = "Could not save the encrypted AI connection.";

Error connection_fail(std::string_view text) { return make_error(std::string(text)); }

}  // namespace

Result<fs::path> saved_connection_path(const AppHandle& app, Provider provider) {
    if (provider == Provider::local) return connection_fail(kLocalNeedsNoKey);
    auto folder = app.app_data_folder();
    if (!folder) return std::move(folder).take_error();
    // The local provider has already returned, so whatever is not openai gets the Claude file; a
    // further cloud provider would share that file unless this choice is extended.
    return *folder / (provider == Provider::openai ? kOpenAiConnectionFile : kClaudeConnectionFile);
}

Result<std::optional<SavedConnection>> read_saved_connection(const AppHandle& app, Provider provider) {
    auto path = saved_connection_path(app, provider);
    if (!path) return std::move(path).take_error();
    std::error_code ec;
    const auto status = fs::symlink_status(*path, ec);
    // Tested before ec, because a missing file may set ec as well and would then be reported as a
    // read failure. The link itself is examined, so a dangling link counts as present and goes on
    // to the read.
    if (status.type() == fs::file_type::not_found) return std::optional<SavedConnection>{};
    if (ec) return connection_fail(kCouldNotReadSaved);

    // One byte past the largest sealed form tells "too large" from "fits".
    auto sealed = platform::read_regular_file(*path, app::kMaxSecretBytes + 1);
    if (!sealed) {
        // The size failure is known only by the opening words of the reader's error text; if that
        // wording changes, it turns into the general read error.
        if (sealed.error().starts_with("file is larger than")) return connection_fail(app::kInvalidSecretSize);
        return connection_fail(kCouldNotReadSaved);
    }
    auto plain = app::protect_secret(*sealed, app::SecretDirection::unprotect);
    if (!plain) return std::move(plain).take_error();
    const std::string_view text(reinterpret_cast<const char*>(plain->data()), plain->size());
    auto record = read_saved_connection_record(text);
    // Runs before the result is looked at, so the plain bytes are cleared after a failed decode
    // too. text points into this buffer and holds nothing useful from here on.
    sodium_memzero(plain->data(), plain->size());
    if (!record) return connection_fail(kCouldNotDecodeSaved);
    return std::optional<SavedConnection>(std::move(*record));
}

Result<std::optional<std::string>> resolve_api_key(const AppHandle& app, Provider provider,
                                                   const std::optional<std::string>& given) {
    if (provider == Provider::local) return std::optional<std::string>{};
    if (given) return given;
    auto saved = read_saved_connection(app, provider);
    if (!saved) return std::move(saved).take_error();
    if (!*saved) return std::optional<std::string>{};
    return std::optional<std::string>(std::move((*saved)->api_key));
}

Result<std::vector<std::uint8_t>> seal_saved_connection(std::string_view model, std::string_view api_key) {
    const SavedConnection record{std::string(trim_white_space(model)), std::string(api_key)};
    std::string text = saved_connection_text(record);
    if (text.empty()) return connection_fail(kCouldNotEncode);
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    auto sealed = app::protect_secret(bytes, app::SecretDirection::protect);
    // Cleared ahead of the error check so that both outcomes pass through it. A plain memset on a
    // buffer that is not read again could be optimised away; sodium_memzero is not.
    sodium_memzero(text.data(), text.size());
    if (!sealed) return std::move(sealed).take_error();
    // Reading accepts at most 4096 sealed bytes; a connection that could be
    // written but never read back again is refused now.
    if (sealed->size() > app::kMaxSecretBytes) return connection_fail(app::kInvalidSecretSize);
    return sealed;
}

fs::path connection_temporary_path(const fs::path& target) {
    // Staying in the target's folder keeps the later rename within one directory, and the fresh
    // UUID keeps two simultaneous writes from sharing a temporary file.
    return target.parent_path() / (target.stem().string() + "." + platform::new_uuid_v4() + ".tmp");
}

Status write_saved_connection(const fs::path& path, std::span<const std::uint8_t> sealed) {
    const fs::path folder = path.parent_path();
    if (folder.empty()) return connection_fail(kNoSettingsFolder);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return connection_fail(kCouldNotCreateFolder);

    const fs::path temporary = connection_temporary_path(path);
    Status written = files::write_synced_file(temporary, sealed, 0600);
    // The target is touched only once the temporary was written successfully. If either step
    // fails, the temporary is removed below, and the outcome of that removal is ignored so that
    // the save error is what the caller sees.
    if (written) written = files::replace_file(temporary, path);
    if (!written) {
        fs::remove(temporary, ec);
        return connection_fail(kCouldNotSave);
    }
    return {};
}

}  // namespace zantro::ai
