/*
 * Builds the command list at compile time and answers lookups in it. Small helpers turn an
 * argument key into an ArgSpec, command() packs those into a row, and kCommands holds the rows as
 * constant data. command_table() exposes them in declaration order, while find_command() searches
 * a list of pointers sorted by name, built on the first lookup and pointing back into the same
 * rows. The dispatcher relies on that identity, because it subtracts addresses to turn a found row
 * into an index.
 */
#include "app/command_table.h"

#include <algorithm>
#include <vector>

namespace zantro::app {

namespace {

// ArgSpec holds a view of the key, so the key must be a literal or other text that lives as long
// as the table. The dispatcher matches it exactly against the member names of the payload.
constexpr ArgSpec text(std::string_view key) { return {key, ArgType::text}; }
constexpr ArgSpec optional_text(std::string_view key) { return {key, ArgType::optional_text}; }
constexpr ArgSpec flag(std::string_view key) { return {key, ArgType::flag}; }
constexpr ArgSpec optional_flag(std::string_view key) { return {key, ArgType::optional_flag}; }
constexpr ArgSpec count(std::string_view key) { return {key, ArgType::count}; }
constexpr ArgSpec optional_count(std::string_view key) { return {key, ArgType::optional_count}; }
// Decoded as 32 bits where count() takes 64, so 4294967296 is rejected here and accepted there.
constexpr ArgSpec index(std::string_view key) { return {key, ArgType::index}; }
constexpr ArgSpec optional_port(std::string_view key) { return {key, ArgType::optional_port}; }
constexpr ArgSpec text_list(std::string_view key) { return {key, ArgType::text_list}; }
// The elements are not looked at: the body receives the JSON array whole and must handle entries
// of any kind, whereas text_list() requires strings.
constexpr ArgSpec value_list(std::string_view key) { return {key, ArgType::value_list}; }
// Null passes, but the key itself must be present: a null under keys reaches the body of
// chain_api_keys_save, while an empty object is rejected for the missing key.
constexpr ArgSpec value(std::string_view key) { return {key, ArgType::value}; }
constexpr ArgSpec provider(std::string_view key) { return {key, ArgType::provider}; }
// The dispatcher looks up a RecordDecoder by type, so the spelling must equal the one given to
// add_record_type. The shape lets one decoder serve several layouts: asset_transaction_store_save
// takes one AssetTransaction, asset_transaction_store_open an array of them.
constexpr ArgSpec record(std::string_view key, std::string_view type, RecordShape shape = RecordShape::single) {
    return {key, ArgType::record, type, shape};
}

// Copies the arguments into the array inside the row, so nothing points into the initializer list,
// which is gone after the call. For zantro_files_box_put, slots 0 to 2 hold path, name and base64
// and arg_count ends at 3; the other three slots keep their defaults and args() leaves them out.
constexpr CommandSpec command(std::string_view name, Area area, Mode mode, std::initializer_list<ArgSpec> args) {
    CommandSpec spec{.name = name, .area = area, .mode = mode};
    // kMaxArgs is 6, which zantro_ai_read_image uses in full. A seventh argument would index past
    // the array during constant evaluation and stop the build, so raise kMaxArgs before adding
    // one.
    for (const ArgSpec& arg : args) spec.arg_storage[spec.arg_count++] = arg;
    return spec;
}

constexpr Mode kSync = Mode::synchronous;
// Bodies of these rows run on a thread pool, so they may overlap and finish in a different order
// from the one in which the calls arrived.
constexpr Mode kAsync = Mode::asynchronous;

// Rows may be moved freely, since the dispatcher takes a row's index from this same array at run
// time. Names must be unique, because a lookup yields one row per name. Argument order inside a
// row does matter: decoding stops at the first failure, so an empty object sent to
// zantro_files_box_put is rejected for path, not for name or base64.
constexpr std::array kCommands = {
    // Local stores.
    command("asset_category_store_edit", Area::stores, kAsync, {record("edit", "CategoryEdit")}),
    command("asset_category_store_open", Area::stores, kAsync, {record("legacy", "CategoryDocument")}),
    command("asset_personal_store_open", Area::stores, kAsync,
            {record("legacy", "PersonalRecord", RecordShape::map)}),
    command("asset_personal_store_save", Area::stores, kAsync,
            {text("assetId"), record("record", "PersonalRecord")}),
    command("asset_status_store_edit", Area::stores, kAsync, {text("assetId"), record("edit", "StatusEdit")}),
    command("asset_status_store_open", Area::stores, kAsync,
            {record("legacy", "AssetStatusRecord", RecordShape::map)}),
    command("asset_transaction_store_open", Area::stores, kAsync,
            {record("legacy", "AssetTransaction", RecordShape::sequence)}),
    command("asset_transaction_store_save", Area::stores, kAsync, {record("record", "AssetTransaction")}),
    command("market_floor_history", Area::stores, kAsync, {text("assetId")}),
    command("market_store_open", Area::stores, kAsync, {record("legacy", "MarketData")}),
    command("market_store_write", Area::stores, kAsync, {record("data", "MarketData")}),
    command("zantro_ai_floor_save", Area::stores, kAsync, {record("row", "AiFloor")}),
    command("zantro_ai_floors_read", Area::stores, kAsync, {}),
    command("zantro_media_discard", Area::stores, kAsync, {text("batch")}),
    command("zantro_media_finish_migration", Area::stores, kAsync, {}),
    command("zantro_media_get", Area::stores, kAsync, {text("key")}),
    command("zantro_media_keys", Area::stores, kAsync, {}),
    command("zantro_media_migrated", Area::stores, kAsync, {}),
    command("zantro_media_put", Area::stores, kAsync,
            {record("record", "MediaRecord"), optional_text("batch"), flag("legacy")}),
    command("zantro_media_replace_project", Area::stores, kAsync, {optional_text("batch"), text("document")}),
    command("zantro_project_store_open", Area::stores, kAsync, {text("initial")}),
    command("zantro_project_store_save", Area::stores, kAsync, {text("document")}),

    // File Box.
    command("zantro_files_box_delete", Area::files_box, kAsync, {text_list("paths")}),
    command("zantro_files_box_export", Area::files_box, kAsync, {text_list("paths"), text("destination")}),
    command("zantro_files_box_folder", Area::files_box, kAsync, {text("path")}),
    command("zantro_files_box_import", Area::files_box, kAsync, {text("path"), text_list("sources")}),
    command("zantro_files_box_list", Area::files_box, kAsync, {text("path")}),
    command("zantro_files_box_move", Area::files_box, kAsync, {text("path"), text("destination")}),
    command("zantro_files_box_preview", Area::files_box, kAsync, {text("path")}),
    command("zantro_files_box_put", Area::files_box, kAsync, {text("path"), text("name"), text("base64")}),
    command("zantro_files_box_read_text", Area::files_box, kAsync, {text("path"), count("offset"), count("limit")}),
    command("zantro_files_box_write_json", Area::files_box, kAsync,
            {text("path"), text("content"), optional_text("expectedContent")}),
    command("zantro_files_box_write_text", Area::files_box, kAsync,
            {text("path"), text("content"), optional_text("expectedContent")}),

    // Wallet import bridges and chain inventories.
    command("chain_api_endpoints", Area::wallet_import, kSync, {}),
    command("chain_api_keys_load", Area::wallet_import, kAsync, {}),
    command("chain_api_keys_save", Area::wallet_import, kAsync, {value("keys")}),
    command("load_evm_nft_page", Area::wallet_import, kAsync,
            {count("chainId"), text("apiKey"), text("owner"), optional_text("pageKey"), optional_text("provider")}),
    command("load_robinhood_balance", Area::wallet_import, kAsync, {text("apiKey"), text("owner")}),
    command("load_tron_nft_page", Area::wallet_import, kAsync,
            {text("owner"), text("apiKey"), optional_text("contract"), index("start")}),
    command("open_api_dashboard", Area::wallet_import, kSync, {text("provider")}),
    command("start_bsc_wallet_import", Area::wallet_import, kSync, {flag("trust")}),
    command("start_dravenko_wallet_import", Area::wallet_import, kSync,
            {text("provider"), text("blockchain"), optional_count("chainId"), optional_text("requestId")}),
    command("start_metamask_import", Area::wallet_import, kSync, {optional_count("chainId")}),
    command("start_phantom_import", Area::wallet_import, kSync, {}),
    command("start_tron_wallet_import", Area::wallet_import, kSync, {}),
    command("start_wallet_import", Area::wallet_import, kSync, {optional_flag("stacks")}),

    // Agent wallets and wallet runtimes.
    command("zantro_agent_wallet_backup", Area::agent_wallets, kAsync, {text("id")}),
    command("zantro_agent_wallet_create", Area::agent_wallets, kAsync, {text("name")}),
    command("zantro_agent_wallet_refresh", Area::agent_wallets, kAsync, {text("id")}),
    command("zantro_agent_wallets_list", Area::agent_wallets, kAsync, {}),
    command("zantro_metamask_attach", Area::agent_wallets, kAsync, {text("address")}),
    command("zantro_metamask_initialize", Area::agent_wallets, kAsync, {}),
    command("zantro_metamask_login", Area::agent_wallets, kAsync, {text("token")}),
    command("zantro_metamask_login_url", Area::agent_wallets, kAsync, {}),
    command("zantro_metamask_status", Area::agent_wallets, kAsync, {}),
    command("zantro_phantom_connect", Area::agent_wallets, kAsync, {text("appId")}),

    // Market and NFT data services.
    command("fetch_ordinal_content", Area::market, kAsync, {text("inscriptionId")}),
    command("opensea_collection_stats", Area::market, kAsync, {text("slug")}),
    command("opensea_delete_key", Area::market, kSync, {}),
    command("opensea_ethereum_nft", Area::market, kAsync, {text("contract"), text("tokenId")}),
    command("opensea_key_status", Area::market, kSync, {}),
    command("opensea_nft_events", Area::market, kAsync, {text("chain"), text("contract"), text("tokenId")}),
    command("opensea_save_key", Area::market, kSync, {text("key")}),
    command("opensea_solana_account_nfts", Area::market, kAsync, {text("owner"), optional_text("cursor")}),
    command("opensea_solana_nft", Area::market, kAsync, {text("contract"), text("tokenId")}),
    command("opensea_test", Area::market, kAsync, {}),
    command("render_ordinal_preview", Area::market, kAsync, {text("inscriptionId")}),
    command("zantro_market_public_page", Area::market, kAsync, {text("url")}),

    // Voice and media generation.
    command("zantro_elevenlabs_disconnect", Area::media, kSync, {}),
    command("zantro_elevenlabs_generate", Area::media, kAsync, {text("operation"), value("input")}),
    command("zantro_elevenlabs_read", Area::media, kAsync, {text("resource")}),
    command("zantro_elevenlabs_save", Area::media, kAsync, {optional_text("apiKey"), record("policy", "Policy")}),
    command("zantro_elevenlabs_status", Area::media, kSync, {}),
    command("zantro_elevenlabs_test", Area::media, kAsync, {optional_text("apiKey")}),

    // Bitcoin inscriptions and plug-in host.
    command("zantro_inscribe_cancel_wallet", Area::dispatcher, kSync, {}),
    command("zantro_inscribe_explorer", Area::inscribe, kSync, {text("txid")}),
    command("zantro_inscribe_request", Area::inscribe, kAsync,
            {text("endpoint"), text("body"), text("contentType"), optional_text("agentWalletId")}),
    command("zantro_inscribe_wallet", Area::inscribe, kAsync, {value("request")}),
    command("zantro_plugin_cancel_wallet", Area::plugins, kSync,
            {text("pluginId"), text("sessionId"), optional_flag("closeSession")}),
    command("zantro_plugin_explorer", Area::plugins, kSync, {text("pluginId"), text("txid")}),
    command("zantro_plugin_folder", Area::plugins, kSync, {flag("open")}),
    command("zantro_plugin_request", Area::plugins, kAsync,
            {text("pluginId"), text("endpoint"), text("body"), text("contentType")}),
    command("zantro_plugin_save_file", Area::plugins, kSync, {text("kind"), text("id"), text("content")}),
    command("zantro_plugin_wallet", Area::plugins, kAsync,
            {text("pluginId"), text("sessionId"), value("request"), text("html"), text("script")}),

    // AI assistant.
    command("zantro_ai_prompt", Area::ai, kAsync,
            {provider("provider"), text("model"), optional_text("apiKey"), optional_port("localPort"), text("prompt")}),
    command("zantro_ai_read_image", Area::ai, kAsync,
            {provider("provider"), text("model"), optional_text("apiKey"), text("imageUrl"), text("sourcePath"),
             text("question")}),
    command("zantro_ai_save_connection", Area::ai, kAsync,
            {provider("provider"), text("model"), optional_text("apiKey")}),
    command("zantro_ai_saved_model", Area::ai, kSync, {provider("provider")}),
    command("zantro_ai_test_connection", Area::ai, kAsync,
            {provider("provider"), text("model"), optional_text("apiKey"), optional_port("localPort")}),
    command("zantro_ai_tool_step", Area::ai, kAsync,
            {provider("provider"), text("model"), optional_text("apiKey"), value_list("input"),
             text_list("allowedTools")}),

    // AI runtime package and MCP servers.
    command("zantro_ai_browser_policy", Area::ai_package, kAsync, {}),
    command("zantro_ai_browser_save_policy", Area::ai_package, kAsync, {record("policy", "BrowserPolicy")}),
    command("zantro_ai_package_call", Area::ai_package, kAsync, {text("action"), value("input")}),
    command("zantro_ai_package_save_settings", Area::ai_package, kSync, {record("value", "Settings")}),
    command("zantro_ai_package_settings", Area::ai_package, kSync, {}),
    command("zantro_ai_package_stop", Area::ai_package, kSync, {}),
    command("zantro_mcp_delete_server", Area::ai_package, kSync, {text("id")}),
    command("zantro_mcp_save_server", Area::ai_package, kSync, {record("server", "Server")}),
    command("zantro_mcp_servers", Area::ai_package, kSync, {}),
};

// The dispatcher sizes its list of bodies with kCommandCount and indexes it by row position. If
// the table had more rows than that, the last positions would fall outside the list, so adding or
// removing a row means changing the constant in the header too.
static_assert(kCommands.size() == kCommandCount);
// Pins how many rows run on the delivering thread. Switching one row from kAsync to kSync makes 27
// and stops the build until the number here is changed as well.
static_assert(std::count_if(kCommands.begin(), kCommands.end(),
                            [](const CommandSpec& c) { return c.mode == Mode::synchronous; }) == 26);

// Positions of kCommands sorted by name, for an exact binary search.
const std::vector<const CommandSpec*>& sorted_commands() {
    // Built once, on the first call. Initialization of a local static is thread-safe, so
    // simultaneous first lookups wait for one build; after that the list is only read and needs no
    // lock.
    static const std::vector<const CommandSpec*> sorted = [] {
        std::vector<const CommandSpec*> out;
        // The loop variable has to be a reference: the address of a copy would dangle after the
        // loop, and the dispatcher could not compute a row index from it.
        for (const CommandSpec& spec : kCommands) out.push_back(&spec);
        // Must order names the same way as the comparison in find_command, or the binary search
        // would miss names that exist. Both use operator< of string_view, which puts a prefix
        // first: zantro_metamask_login comes before zantro_metamask_login_url.
        std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->name < b->name; });
        return out;
    }();
    return sorted;
}

}  // namespace

std::span<const CommandSpec> command_table() { return kCommands; }

// The returned pointer refers to the row in kCommands itself, not to a copy, so callers may keep
// it and hand it to other threads.
const CommandSpec* find_command(std::string_view name) {
    const auto& sorted = sorted_commands();
    auto it = std::lower_bound(sorted.begin(), sorted.end(), name,
                               [](const CommandSpec* spec, std::string_view n) { return spec->name < n; });
    // lower_bound gives a position, not a match, so both checks are needed. A name beyond
    // zantro_project_store_save, the last in sorted order, gives end, which must not be
    // dereferenced. The name zantro_ai_prom lands on zantro_ai_prompt and is turned away by the
    // comparison, as is an empty name, which lands on the first row.
    if (it == sorted.end() || (*it)->name != name) return nullptr;
    return *it;
}

std::string_view not_available_text(Area area) {
    switch (area) {
    case Area::stores: return "Local storage is not available yet.";
    case Area::files_box: return "File Box is not available yet.";
    case Area::wallet_import: return "Wallet import is not available yet.";
    case Area::agent_wallets: return "AI Wallet is not available yet.";
    case Area::market: return "Market data is not available yet.";
    case Area::media: return "Voice and media generation is not available yet.";
    case Area::inscribe: return "Bitcoin inscription is not available yet.";
    case Area::plugins: return "Plugins are not available yet.";
    case Area::ai: return "The AI assistant is not available yet.";
    case Area::ai_package: return "Zantro AI is not available yet.";
    // The one row of this area is zantro_inscribe_cancel_wallet, whose body the Dispatcher
    // constructor registers, so a call to it does not normally end in the general sentence below.
    case Area::dispatcher: break;
    }
    return "This command is not available yet.";
}

}  // namespace zantro::app
