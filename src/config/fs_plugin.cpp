/*
 * Carries out whole-file reads and writes for the page and answers its questions about the
 * application. Both file functions first pass the path through the scope and then work on the path
 * it returns. Failures come back as error results.
 */
#include "config/fs_plugin.h"

#include "common/atomic_file.h"
#include "platform/whole_file.h"

namespace zantro::config {

Result<std::vector<std::uint8_t>> fs_read_file(const FsScope& scope, std::string_view path) {
    auto resolved = scope.resolve(path);
    // A refusal by the scope is passed on unchanged, without the "failed to read" prefix.
    if (!resolved) return std::move(resolved).take_error();
    auto bytes = platform::read_regular_file(*resolved, kMaxReadFileBytes);
    if (!bytes) {
        // The message names the path as the caller gave it, not the resolved one.
        return make_error("failed to read file at path: " + std::string(path) + " with error: " + bytes.error());
    }
    return bytes;
}

Status fs_write_file(const FsScope& scope, std::string_view path, std::span<const std::uint8_t> bytes) {
    auto resolved = scope.resolve(path);
    if (!resolved) return std::move(resolved).take_error();
    // A file the user saves is an ordinary document of theirs: the usual
    // permissions, not the private ones of the program's own secrets.
    const files::AtomicWriteOptions options{.mode = 0666};
    // Since the scope has already followed existing links, saving through a link replaces the file
    // it points to and leaves the link in place.
    if (Status written = files::write_file_atomically(*resolved, bytes, options); !written) {
        return make_error("failed to write file at path: " + std::string(path) + " with error: " + written.error());
    }
    return {};
}

Result<nlohmann::json> app_plugin_answer(const AppConfig& config, std::string_view command) {
    if (command == "version") return nlohmann::json(config.version);
    if (command == "name") return nlohmann::json(config.product_name);
    if (command == "identifier") return nlohmann::json(config.identifier);
    if (command == kShellVersionCommand) return nlohmann::json(std::string(kShellVersion));
    return make_error("Command plugin:app|" + std::string(command) + " not found");
}

}  // namespace zantro::config
