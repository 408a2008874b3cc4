// The inscription tools: read or prepare a job in the Inscribe tool, and run
// a prepared one.

#include "ai/zantro_ai_tool_catalogue.h"

namespace zantro::ai {
namespace {

// status reads state and prepare builds a job. A further action needs an entry here and an
// explanation in the tool's description, which tells the model what to pass with it.
constexpr std::string_view kZantroInscriptionPrepareActionValues[] = {"status", "prepare"};
// A list of one value pins the rate. Together with the nullable parameter it leaves two accepted
// inputs, 1 and null, and null is taken as 1; a rate of 2 is not in the list.
constexpr std::int64_t kZantroInscriptionPrepareFeeRateValues[] = {1};
// Apart from action, the fields are nullable because their use depends on the action and on the
// source. For prepare, text goes with null fileBoxPaths, and paths go with null text; the
// description states this pairing, as a spec describes one field by itself. A null destination
// means the connected wallet's Ordinals address, and a null walletId means the selected AI Wallet.
constexpr ParamSpec kZantroInscriptionPrepareParams[] = {
    {.name = "action", .kind = ParamKind::string, .enum_strings = kZantroInscriptionPrepareActionValues},
    {.name = "text", .kind = ParamKind::string, .nullable = true},
    {.name = "destination", .kind = ParamKind::string, .nullable = true},
    {.name = "feeRate", .kind = ParamKind::number, .nullable = true, .enum_integers = kZantroInscriptionPrepareFeeRateValues},
    {.name = "walletId", .kind = ParamKind::string, .nullable = true},
    {.name = "fileBoxPaths", .kind = ParamKind::array, .nullable = true, .items = &kStringItem},
};
// inscribeId comes from the prepare tool's answer. maxTotalSats is a ceiling in satoshis taken
// from what the user authorized, to be weighed against the totalSats of the prepared job. Neither
// is nullable and 0 is below the minimum, so a request has to name a real spending limit.
constexpr ParamSpec kZantroInscriptionCreateParams[] = {
    {.name = "inscribeId", .kind = ParamKind::string},
    {.name = "maxTotalSats", .kind = ParamKind::integer, .minimum = 1},
};

}  // namespace

// The two entries form a sequence: prepare returns an inscribeId and totalSats without signing,
// and create signs and broadcasts that same job. After an uncertain result the status is read
// first, since a retry reuses the job and its signed transaction.
std::span<const ToolEntry> inscription_tool_entries() {
    // The table is a compile-time constant, so the parameter arrays and value lists it refers to
    // must be static constants too. Those at namespace scope above meet that rule.
    static constexpr ToolEntry kEntries[] = {
        {
            .name = "zantro_inscription_prepare",
            .description =
                "Read or prepare an inscription through the existing Zantro Inscribe tool. action status only "
                "reads state; it does not prepare an inscription. Use null for text, destination, feeRate and "
                "fileBoxPaths. Report a prepared job only when prepared is true and an actual "
                "inscribeId/totalSats exist. action prepare: provide actual UTF-8 text or text null and "
                "fileBoxPaths set to exact relative paths returned by List File Box to load original files "
                "automatically (for example [votingmachine.webp]). Use fileBoxPaths null for text or files "
                "already selected in the Inscribe UI. The host reads original bytes locally and uploads them to "
                "Vorlix; never send file bytes/base64 to the model. Never ask the user to select files when a "
                "known File Box path is available. Do not invent file-picker tabs or UI controls; destination is "
                "the requested Bitcoin address or null for the connected wallet Ordinals address; feeRate is "
                "fixed at 1 sat/vB. Use 1 or null (defaults to 1). Never ask the user to choose a rate or "
                "suggest higher fees. You may report observed mempool conditions with their source and retrieval "
                "time, but keep the actual fee at 1 sat/vB. Do not infer a fixed confirmation time (such as 12 "
                "hours) from a recommended fee rate alone; label any sourced time estimate as uncertain. If the "
                "network rejects or delays the transaction, report that and wait or retry later without "
                "increasing the rate. It connects the selected ready Xverse AI Wallet (or the only ready Bitcoin "
                "AI Wallet) when needed and runs plan, prepare and commit/build without signing/broadcast. "
                "Return the actual job ID and totalSats. Never claim preparation or a quote is a completed "
                "inscription. Existing unfinished jobs must be resumed, not silently replaced. Use walletId null "
                "for the selected AI Wallet, its exact ID from Read Agent Wallets, or the literal browser ONLY "
                "when the user explicitly requests their own personal Xverse wallet. Personal wallet "
                "connection/signature opens the existing bridge and waits for the user; never approve it on "
                "their behalf. Never switch from an AI Wallet to browser silently. Creation uses the local AI "
                "Wallet signer without browser approval.",
            .params = kZantroInscriptionPrepareParams,
        },
        {
            .name = "zantro_inscription_create",
            .description =
                "Execute the exact prepared Zantro inscription job. This signs and broadcasts commit/reveal and "
                "can spend BTC. Only use when the user requested inscription execution or a standing policy "
                "explicitly authorizes it, and Create inscription is granted. Use inscribeId and actual "
                "totalSats from Prepare inscription; maxTotalSats must reflect the authorized spending limit, "
                "never invent a larger budget. The host signs a bound AI Wallet job locally. A personal "
                "browser-wallet job opens the existing signing bridge and requires the user to review/approve; "
                "Zantro AI cannot sign for that wallet. No arbitrary PSBT or account can be substituted. Read "
                "current status before retrying uncertain results; retries reuse the same job and signed "
                "transaction. Report actual returned transaction IDs and inscription IDs; a broadcast ID does "
                "not imply confirmation.",
            .params = kZantroInscriptionCreateParams,
        },
    };
    // The caller gets a view, not a copy; static storage keeps the entries alive after the return.
    return kEntries;
}

}  // namespace zantro::ai
