// The Explorer tools: read and organise the Explorer, operate the Wallet
// Bridge and list or select a Data Gateway scope. The three that act take an
// `action` and a JSON object serialised as the string `parameters`.

#include "ai/zantro_ai_tool_catalogue.h"

namespace zantro::ai {
namespace {

// sourceId must be sent even when it has no value, since null is how the model asks for all
// sources. limit becomes {"type":"integer","minimum":1,"maximum":100} with both ends allowed,
// while offset has a minimum of 0 and no upper bound.
constexpr ParamSpec kZantroExplorerReadParams[] = {
    {.name = "sourceId", .kind = ParamKind::string, .nullable = true},
    {.name = "offset", .kind = ParamKind::integer, .minimum = 0},
    {.name = "limit", .kind = ParamKind::integer, .minimum = 1, .maximum = 100},
};
// `action` has no enum, unlike in the agent browser tools, so the schema admits any string. The
// model learns create_folder, rename_folder, move_items and import_inscription only from the
// description, which must name each action it is meant to use.
constexpr ParamSpec kZantroExplorerOrganizeParams[] = {
    {.name = "action", .kind = ParamKind::string},
    {.name = "parameters", .kind = ParamKind::string},
};
// With `parameters` as text, each action can have keys of its own: connecting is
// {"action":"connect","parameters":"{\"provider\":\"Xverse\"}"}, and disconnect sends "{}".
constexpr ParamSpec kZantroWalletBridgeParams[] = {
    {.name = "action", .kind = ParamKind::string},
    {.name = "parameters", .kind = ParamKind::string},
};
// Even the list action needs `parameters`: the field is required and not nullable, so it sends
// "{}" rather than null or nothing.
constexpr ParamSpec kZantroDataScopeParams[] = {
    {.name = "action", .kind = ParamKind::string},
    {.name = "parameters", .kind = ParamKind::string},
};

}  // namespace

// The names are matched byte for byte by find_tool, so after a rename here a request for the old
// name ends in kUnknownTool.
std::span<const ToolEntry> explorer_tool_entries() {
    // The descriptions carry the order of calls, which the schema cannot express: a folder comes
    // before the move that uses its folderId, select_chain before connect, and status after
    // load_inventory to verify the data. Rewording a text must keep these steps, as nothing else
    // in the definition tells the model about them.
    static constexpr ToolEntry kEntries[] = {
        {
            .name = "zantro_explorer_read",
            .description =
                "Read actual local Explorer wallet sources/folders and paginated imported asset IDs. sourceId "
                "null lists all sources; use exact returned IDs, offset 0 and limit 100. This is local "
                "inventory, not current on-chain ownership proof.",
            .params = kZantroExplorerReadParams,
        },
        {
            .name = "zantro_explorer_organize",
            .description =
                "Operate Explorer without UI clicks. action create_folder parameters JSON {sourceId,name}; "
                "rename_folder {folderId,name}; move_items {folderId,itemIds:[exact imported IDs]}; "
                "import_inscription {inscribeId:exact completed job ID} imports actual returned inscription IDs "
                "at their destination wallet and fetches their content, without a browser extension. It does not "
                "invent number/UTXO/confirmation or assert current ownership. Use it after an explicit request "
                "to import/organize a completed inscription; do not repeat inscription creation to obtain an "
                "Explorer entry. Create/reuse folder first and use returned folderId. Up to 100 items per move, "
                "same source only; this organizes local entries, never transfers assets on chain. State is "
                "undoable and persisted. Never invent IDs.",
            .params = kZantroExplorerOrganizeParams,
        },
        {
            .name = "zantro_wallet_bridge",
            .description =
                "Operate the existing Wallet Bridge. action select_chain parameters JSON "
                "{chain:bitcoin|stacks|solana|ethereum|base|optimism|polygon|cronos|bsc|ronin|robinhood}; then "
                "connect {provider:Xverse|Phantom|MetaMask|Trust Wallet|Coinbase Wallet|Ronin Wallet}, choosing "
                "a supported chain/provider. Bitcoin/Stacks support Xverse here. status {offset:0,limit:100} "
                "returns connected public address and inventory IDs. If pending, tell the user to approve their "
                "wallet connection and stop until they return; do not loop or claim an import. disconnect {} "
                "clears the local connection when switching accounts was explicitly requested. load_inventory {} "
                "uses configured APIs; status afterwards verifies data/errors. import {address:exact connected "
                "address,itemIds:[exact loaded IDs]} imports the selected items to Explorer and returns verified "
                "IDs/sourceId. No wallet transactions or signatures are performed. Missing API "
                "accounts/credentials are user steps: explain/open existing guide, wait and resume. Do not "
                "expose keys. Wallet changes must never be silently accepted; read status again.",
            .params = kZantroWalletBridgeParams,
        },
        {
            .name = "zantro_data_scope",
            .description =
                "Operate Data Gateway scope when this permission is granted by Tool Gateway. action list "
                "parameters JSON {}; select {scopeId:exact existing ID}. Use before scoped counters/research "
                "when necessary for the user's requested work. Never change Tool Gateway grants or AI "
                "credentials.",
            .params = kZantroDataScopeParams,
        },
    };
    // Nothing is built per call: the span refers to static data, and tool_catalogue copies the
    // entries from it into its own list.
    return kEntries;
}

}  // namespace zantro::ai
