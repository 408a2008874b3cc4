/*
 * Bridges command arguments and the record stores: a body that takes a record decodes it from
 * JSON, hands the typed value to a store function and turns the outcome into a reply. The
 * registration function at the end binds these bodies, and checkers made from the record decoders,
 * to the names the dispatcher uses. A checker passes on only success or an error, so the body
 * decodes the argument again to obtain the value. No state is held here; the app handle goes
 * through to the store on each call.
 */
#include "stores/record_stores_commands.h"

#include "stores/asset_category_store.h"
#include "stores/asset_personal_store.h"
#include "stores/asset_status_store.h"
#include "stores/asset_transaction_store.h"
#include "stores/command_reply.h"
#include "stores/market_store.h"
#include "stores/zantro_ai_floor_store.h"

namespace zantro::stores {
namespace {

using nlohmann::json;

// A record decoder for the dispatcher: only whether the value decodes.
template <typename Decoder>
app::RecordDecoder checker(Decoder decoder) {
    // The decoder is captured by value, so the returned callable does not depend on this
    // function's parameter. The decoded value is dropped and only an error is moved out, which
    // lets decoders of different record types share one Status signature.
    return [decoder](const json& value) -> Status {
        auto decoded = decoder(value);
        if (!decoded) return std::move(decoded).take_error();
        return {};
    };
}

// The dispatcher has already checked the argument with the same decoder, so a
// failure here cannot happen; it still answers the decoder's text rather than
// trusting the value blindly.
template <typename T, typename Decoder>
Result<T> decoded_arg(const app::CommandArgs& args, std::string_view key, Decoder decoder) {
    // T appears only in the return type, so callers must name it; the decoder's own type is
    // deduced.
    return decoder(args.json(key));
}

Result<ReplyValue> asset_status_open(const app::CommandArgs& args, const AppHandle& app) {
    // The whole collection is decoded before the store is called, so a value that does not decode
    // ends the command with nothing migrated.
    auto legacy = decoded_arg<AssetStatusRecords>(args, "legacy", decode_asset_status_records);
    if (!legacy) return std::move(legacy).take_error();
    return reply(migrate_and_read_status_records(app, *legacy), status_records_json);
}

Result<ReplyValue> asset_status_edit(const app::CommandArgs& args, const AppHandle& app) {
    auto edit = decoded_arg<StatusEdit>(args, "edit", decode_status_edit);
    if (!edit) return std::move(edit).take_error();
    // The asset id travels as its own argument beside the edit. The reply uses the single-record
    // writer, unlike the open command, which answers the collection.
    return reply(apply_status_edit(app, args.text("assetId"), *edit), status_record_json);
}

Result<ReplyValue> asset_transaction_open(const app::CommandArgs& args, const AppHandle& app) {
    auto legacy = decoded_arg<std::vector<AssetTransaction>>(args, "legacy", decode_asset_transactions);
    if (!legacy) return std::move(legacy).take_error();
    return reply(open_asset_transactions(app, *legacy), asset_transactions_json);
}

Result<ReplyValue> asset_transaction_save(const app::CommandArgs& args, const AppHandle& app) {
    auto record = decoded_arg<AssetTransaction>(args, "record", decode_asset_transaction);
    if (!record) return std::move(record).take_error();
    // The record is moved because nothing reads it afterwards. The reply uses the same writer as
    // the open command, so both answer in one shape.
    return reply(save_asset_transaction(app, std::move(*record)), asset_transactions_json);
}

Result<ReplyValue> asset_category_open(const app::CommandArgs& args, const AppHandle& app) {
    auto legacy = decoded_arg<CategoryDocument>(args, "legacy", decode_category_document);
    if (!legacy) return std::move(legacy).take_error();
    return reply(open_asset_categories(app, *legacy), category_document_json);
}

Result<ReplyValue> asset_category_edit(const app::CommandArgs& args, const AppHandle& app) {
    auto edit = decoded_arg<CategoryEdit>(args, "edit", decode_category_edit);
    if (!edit) return std::move(edit).take_error();
    // Rendered with the same writer as the open command, so a caller can read both replies alike.
    return reply(edit_asset_categories(app, *edit), category_document_json);
}

Result<ReplyValue> asset_personal_open(const app::CommandArgs& args, const AppHandle& app) {
    auto legacy = decoded_arg<PersonalRecords>(args, "legacy", decode_personal_records);
    if (!legacy) return std::move(legacy).take_error();
    return reply(open_personal_records(app, *legacy), personal_records_json);
}

// The result is json, not ReplyValue, because the one-argument reply is used: no writer renders a
// stored record into the answer.
Result<json> asset_personal_save(const app::CommandArgs& args, const AppHandle& app) {
    auto record = decoded_arg<PersonalRecord>(args, "record", decode_personal_record);
    if (!record) return std::move(record).take_error();
    return reply(save_personal_record(app, args.text("assetId"), *record));
}

Result<ReplyValue> market_open(const app::CommandArgs& args, const AppHandle& app) {
    // Decoding comes before the store is asked, so a malformed legacy value fails the command even
    // when the one-time import was done long ago.
    auto legacy = decoded_arg<MarketData>(args, "legacy", decode_market_data);
    if (!legacy) return std::move(legacy).take_error();
    return reply(open_market_data(app, *legacy), market_data_json);
}

Result<json> market_write(const app::CommandArgs& args, const AppHandle& app) {
    auto data = decoded_arg<MarketData>(args, "data", decode_market_data);
    if (!data) return std::move(data).take_error();
    // write_market_data yields only a Status, so there is no stored data to render; a caller that
    // wants it uses the open command.
    return reply(write_market_data(app, *data));
}

Result<ReplyValue> market_history(const app::CommandArgs& args, const AppHandle& app) {
    // Only the asset id is passed, since the store finds the collection through the saved link.
    return reply(read_floor_history(app, args.text("assetId")), floor_history_json);
}

Result<ReplyValue> ai_floors_read(const app::CommandArgs&, const AppHandle& app) {
    return reply(read_ai_floors(app), ai_floors_json);
}

Result<json> ai_floor_save(const app::CommandArgs& args, const AppHandle& app) {
    auto floor = decoded_arg<AiFloor>(args, "row", decode_ai_floor);
    if (!floor) return std::move(floor).take_error();
    // The checks run before the store is opened: a refused row touches nothing.
    if (auto checked = check_ai_floor(*floor); !checked) return std::move(checked).take_error();
    // Reached only with a row that both decoded and passed check_ai_floor; the check needs the
    // decoded value, so it cannot come first.
    return reply(save_ai_floor(app, *floor));
}

}  // namespace

void register_record_stores_commands(app::CommandRegistry& registry) {
    // Status records, transactions and personal records are registered with the decoder of one
    // record, while their open bodies use the plural decoder for the collection. A change to a
    // record's format has to suit both.
    registry.add_record_type("AssetStatusRecord", checker(decode_asset_status_record));
    registry.add_record_type("StatusEdit", checker(decode_status_edit));
    registry.add_record_type("AssetTransaction", checker(decode_asset_transaction));
    registry.add_record_type("CategoryDocument", checker(decode_category_document));
    registry.add_record_type("CategoryEdit", checker(decode_category_edit));
    registry.add_record_type("PersonalRecord", checker(decode_personal_record));
    registry.add_record_type("MarketData", checker(decode_market_data));
    registry.add_record_type("AiFloor", checker(decode_ai_floor));

    // The quoted names are the dispatcher's keys and differ from the function names, as with
    // market_open under "market_store_open"; renaming a function leaves its command unchanged.
    registry.add_body("asset_status_store_open", asset_status_open);
    registry.add_body("asset_status_store_edit", asset_status_edit);
    registry.add_body("asset_transaction_store_open", asset_transaction_open);
    registry.add_body("asset_transaction_store_save", asset_transaction_save);
    registry.add_body("asset_category_store_open", asset_category_open);
    registry.add_body("asset_category_store_edit", asset_category_edit);
    registry.add_body("asset_personal_store_open", asset_personal_open);
    registry.add_body("asset_personal_store_save", asset_personal_save);
    registry.add_body("market_store_open", market_open);
    registry.add_body("market_store_write", market_write);
    registry.add_body("market_floor_history", market_history);
    registry.add_body("zantro_ai_floors_read", ai_floors_read);
    registry.add_body("zantro_ai_floor_save", ai_floor_save);
}

}  // namespace zantro::stores
