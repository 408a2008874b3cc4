/*
 * Binds the zantro_plugin_* command names to the functions that do the work. Each body picks its
 * arguments by the page's key names, makes one call and turns the result into a reply or passes
 * the error on. The bodies keep no state, and only the folder and save commands use the AppHandle.
 */
#include "plugins/plugin_commands.h"

#include "plugins/plugin_files.h"
#include "plugins/plugin_services.h"

namespace zantro::plugins {

void register_plugins_commands(app::CommandRegistry& registry) {
    registry.add_body("zantro_plugin_folder", [](const app::CommandArgs& args, const AppHandle& app) -> Result<nlohmann::json> {
        auto folder = open_plugin_folder(app, args.flag("open"));
        if (!folder) return make_error(folder.error());
        return nlohmann::json(*folder);
    });
    // The three texts go on as they came; save_plugin_file checks kind, id and content itself
    // before it touches the disk.
    registry.add_body("zantro_plugin_save_file", [](const app::CommandArgs& args, const AppHandle& app) -> Result<ReplyValue> {
        auto record = save_plugin_file(app, args.text("kind"), args.text("id"), args.text("content"));
        if (!record) return make_error(record.error());
        return ReplyValue{{"path", record->path}, {"folder", record->folder}};
    });
    // The keys are the page's camelCase names while the fields are snake_case, so renaming a key
    // here breaks the page's calls. The result of plugin_request is returned as it is.
    registry.add_body("zantro_plugin_request", [](const app::CommandArgs& args, const AppHandle&) {
        return plugin_request(PluginRequestArgs{
            .plugin_id = args.text("pluginId"),
            .endpoint = args.text("endpoint"),
            .body = args.text("body"),
            .content_type = args.text("contentType"),
        });
    });
    registry.add_body("zantro_plugin_wallet", [](const app::CommandArgs& args, const AppHandle&) {
        return plugin_wallet(PluginWalletArgs{
            .plugin_id = args.text("pluginId"),
            .session_id = args.text("sessionId"),
            .request = args.json("request"),
            .html = args.text("html"),
            .script = args.text("script"),
        });
    });
    registry.add_body("zantro_plugin_cancel_wallet", [](const app::CommandArgs& args, const AppHandle&) -> Result<nlohmann::json> {
        // An absent closeSession counts as false, so closing the session has to be asked for.
        if (auto cancelled = plugin_cancel_wallet(args.text("pluginId"), args.text("sessionId"),
                                                  args.optional_flag("closeSession").value_or(false));
            !cancelled) {
            return std::move(cancelled).take_error();
        }
        // There is nothing to report on success, so the reply is JSON null; a failure has already
        // returned its error.
        return nlohmann::json(nullptr);
    });
    registry.add_body("zantro_plugin_explorer", [](const app::CommandArgs& args, const AppHandle&) -> Result<nlohmann::json> {
        if (auto opened = plugin_explorer(args.text("pluginId"), args.text("txid")); !opened) {
            return std::move(opened).take_error();
        }
        return nlohmann::json(nullptr);
    });
}

}  // namespace zantro::plugins
