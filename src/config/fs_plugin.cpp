#include "config/fs_plugin.h"

#include "platform/whole_file.h"

namespace zantro::config {

Result<std::vector<std::uint8_t>> fs_read_file(const FsScope& scope, std::string_view path) {
    auto resolved = scope.resolve(path);
    if (!resolved) return std::move(resolved).take_error();
    auto bytes = platform::read_regular_file(*resolved, kMaxReadFileBytes);
    if (!bytes) {
        return make_error("failed to read file at path: " + std::string(path) + " with error: " + bytes.error());
    }
    return bytes;
}

Status fs_write_file(const FsScope& scope, std::string_view path, std::span<const std::uint8_t> bytes) {
    auto resolved = scope.resolve(path);
    if (!resolved) return std::move(resolved).take_error();
    if (Status written = platform::replace_file(*resolved, bytes); !written) {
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
