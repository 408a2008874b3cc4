#include "plugins/plugin_commands.h"

#include "plugins/plugin_files.h"

namespace zantro::plugins {

void register_plugins_commands(app::CommandRegistry& registry) {
    registry.add_body("zantro_plugin_folder", [](const app::CommandArgs& args, const AppHandle& app) -> Result<nlohmann::json> {
        auto folder = open_plugin_folder(app, args.flag("open"));
        if (!folder) return make_error(folder.error());
        return nlohmann::json(*folder);
    });
    registry.add_body("zantro_plugin_save_file", [](const app::CommandArgs& args, const AppHandle& app) -> Result<nlohmann::json> {
        auto record = save_plugin_file(app, args.text("kind"), args.text("id"), args.text("content"));
        if (!record) return make_error(record.error());
        // The reply's members reach the page by name; their order is not kept.
        return nlohmann::json{{"path", record->path}, {"folder", record->folder}};
    });
}

}  // namespace zantro::plugins
