/*
 * Connects nine project and media commands to the store functions that do their work. Each body
 * picks its arguments out of CommandArgs by name, calls one store function and turns the result
 * into a reply. The bodies keep no state, so anything that lasts lives in the stores. Registration
 * at the end ties each body to its public command name.
 */
#include "stores/stores_commands.h"

#include "common/json_decode.h"
#include "stores/command_reply.h"
#include "stores/zantro_media_store.h"
#include "stores/zantro_project_store.h"

namespace zantro::stores {
namespace {

using Json = nlohmann::json;
using app::CommandArgs;

// MediaRecord as a command argument: all five fields required with their
// types; other fields are ignored.
Status decode_media_record(const Json& value) {
    // The values read here are dropped and only the reader's status counts. media_put builds the
    // record it stores from the same argument with media_record_from_json.
    decode::ObjectReader reader(value, "struct MediaRecord");
    reader.text("key");
    reader.text("mime");
    reader.text("version");
    reader.i64("updatedAt");
    reader.text("base64");
    return reader.status();
}

Result<Json> project_store_open(const CommandArgs& args, const AppHandle& app) {
    return reply(open_project_document(app, args.text("initial")));
}

Result<Json> project_store_save(const CommandArgs& args, const AppHandle& app) {
    return reply(save_project_document(app, args.text("document")));
}

Result<Json> media_put(const CommandArgs& args, const AppHandle& app) {
    // The content is decoded before the store is opened: bad base64 touches nothing.
    auto record = media_record_from_json(args.json("record"));
    if (!record) return std::move(record).take_error();
    return reply(put_media(app, *record, args.optional_text("batch"), args.flag("legacy")));
}

Result<ReplyValue> media_get(const CommandArgs& args, const AppHandle& app) {
    auto record = get_media(app, args.text("key"));
    if (!record) return std::move(record).take_error();
    // Two layers are unwrapped here: a failed Result is an error, while a successful but empty one
    // means there is no record for the key and answers JSON null.
    if (!*record) return ReplyValue(nullptr);
    return media_record_to_json(**record);
}

// The suffix keeps this body apart from the store function media_keys that it calls.
Result<Json> media_keys_body(const CommandArgs&, const AppHandle& app) {
    return reply(media_keys(app));
}

Result<Json> media_discard(const CommandArgs& args, const AppHandle& app) {
    return reply(discard_media_batch(app, args.text("batch")));
}

Result<Json> media_replace_project(const CommandArgs& args, const AppHandle& app) {
    // The batch may be absent here, whereas media_discard requires one.
    return reply(replace_project(app, args.optional_text("batch"), args.text("document")));
}

Result<Json> media_migrated_body(const CommandArgs&, const AppHandle& app) {
    return reply(media_migrated(app));
}

Result<Json> media_finish_migration(const CommandArgs&, const AppHandle& app) {
    return reply(finish_media_migration(app));
}

}  // namespace

void register_stores_commands(app::CommandRegistry& registry) {
    registry.add_record_type("MediaRecord", decode_media_record);
    // Callers select a body by these strings, so renaming one breaks its callers even though
    // everything still compiles.
    registry.add_body("zantro_project_store_open", project_store_open);
    registry.add_body("zantro_project_store_save", project_store_save);
    registry.add_body("zantro_media_put", media_put);
    registry.add_body("zantro_media_get", media_get);
    registry.add_body("zantro_media_keys", media_keys_body);
    registry.add_body("zantro_media_discard", media_discard);
    registry.add_body("zantro_media_replace_project", media_replace_project);
    registry.add_body("zantro_media_migrated", media_migrated_body);
    registry.add_body("zantro_media_finish_migration", media_finish_migration);
}

}  // namespace zantro::stores
