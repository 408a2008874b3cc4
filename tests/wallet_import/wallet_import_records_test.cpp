// The record checks, case by case from posted JSON text, and the payloads the
// address bridges build.
#include "wallet_import/import_bridge.h"
#include "wallet_import/wallet_import_records.h"

#include <gtest/gtest.h>

namespace {

using namespace zantro::wallet_import;
using json = nlohmann::json;
using Tag = WalletBridgeKind::Tag;

// Feeds JSON records to the import checks and the payload builders directly, without a server or a
// session. The record helpers supply records that are valid for a matching bridge, and the tests
// mostly change one field at a time, so that a refusal can be traced to that field.
// check_import_record also takes the bridge kind, because a record that suits one kind must fail
// for another; the Bitcoin address and TronLink checks take the record alone. Records built in C++
// pass through as_posted so that their numbers have the types a parsed request would have.
const std::string kEvmAddress = "0x52908400098527886E0F7030069857D2E4169EE7";  // mixed case
const std::string kSolanaAddress = "7EcDhSYGxXyscszYEp35KHN8vvw3svAuLKTzXwCFLtV";  // 43 characters
const std::string kTronAddress = "TLa2f6VPqDgRE67v1736s7bJ8Ray5wYjU7";

// Throws on malformed text, so a typing mistake in a test's JSON shows up as an error and not as a
// record that was rightly refused.
json parse(const std::string& text) { return json::parse(text); }
// Records as the server sees them: parsed from text (a whole number written
// without sign is an unsigned integer there).
json as_posted(const json& built) { return json::parse(built.dump()); }

// Blockchain, chain and schema are parameters because the bridge kind decides which values are
// right; address and export time stay valid. The literal 1 for version is a signed integer when
// built here and becomes unsigned on the way through as_posted.
json evm_record(std::string blockchain, std::uint64_t chain, std::string schema = "vorlix-metamask-import") {
    return as_posted({{"schema", schema},  {"version", 1},        {"blockchain", blockchain},
                      {"walletAddress", kEvmAddress}, {"chainId", chain}, {"exportedAt", 1700000000000u}});
}

json solana_record(std::string address) {
    return as_posted({{"schema", "vorlix-phantom-import"}, {"version", 1},          {"blockchain", "solana"},
                      {"network", "mainnet-beta"},        {"walletAddress", address}, {"exportedAt", 1}});
}

// Has neither network nor export time, and still passes on a Stacks bridge.
json stacks_record(std::string address) {
    return as_posted(
        {{"schema", "vorlix-stacks-import"}, {"version", 1}, {"blockchain", "stacks"}, {"walletAddress", address}});
}

// Takes any JSON value instead of a list of strings, so that tests can also pass an empty list, a
// number among the entries or a bare string.
json bitcoin_record(json addresses) {
    return as_posted({{"schema", "vorlix-bitcoin-address-import"}, {"version", 1}, {"provider", "trustwallet"},
                      {"network", "mainnet"}, {"addresses", std::move(addresses)}});
}

// The small export time reappears unchanged in the payload test at the end.
json tron_record() {
    return as_posted({{"schema", "vorlix-tronlink-import"}, {"version", 1},          {"blockchain", "tron"},
                      {"network", "mainnet"},             {"walletAddress", kTronAddress}, {"exportedAt", 5}});
}

TEST(WalletImportRecords, XverseRecordChecksOnlySchemaVersionChainAndInscriptionList) {
    const WalletBridgeKind xverse{.tag = Tag::xverse};
    EXPECT_TRUE(check_import_record(
        xverse, parse(R"({"schema":"vorlix-xverse-import","version":1,"blockchain":"bitcoin","inscriptions":[]})")));
    // What the entries hold is the wallet's business.
    EXPECT_TRUE(check_import_record(
        xverse, parse(R"({"schema":"vorlix-xverse-import","version":1,"blockchain":"bitcoin","inscriptions":[1,"x",null],
                        "inscriptionNumber":"12","total":"many"})")));
    // The first three versions are 1.0, the text "1" and 1e0. The JSON library parses 1.0 and 1e0
    // as floating point and compares them as equal to 1, so refusing them takes a look at the
    // type, not only the value. The last text is a valid record wrapped in an array.
    for (const char* text : {
             R"({"schema":"vorlix-xverse-import","version":1.0,"blockchain":"bitcoin","inscriptions":[]})",
             R"({"schema":"vorlix-xverse-import","version":"1","blockchain":"bitcoin","inscriptions":[]})",
             R"({"schema":"vorlix-xverse-import","version":1e0,"blockchain":"bitcoin","inscriptions":[]})",
             R"({"schema":"vorlix-xverse-import","version":2,"blockchain":"bitcoin","inscriptions":[]})",
             R"({"schema":"Vorlix-xverse-import","version":1,"blockchain":"bitcoin","inscriptions":[]})",
             R"({"schema":"vorlix-xverse-import","version":1,"blockchain":"Bitcoin","inscriptions":[]})",
             R"({"schema":"vorlix-xverse-import","version":1,"blockchain":"bitcoin","inscriptions":{}})",
             R"({"schema":"vorlix-xverse-import","version":1,"blockchain":"bitcoin"})",
             R"([{"schema":"vorlix-xverse-import","version":1,"blockchain":"bitcoin","inscriptions":[]}])",
         }) {
        EXPECT_FALSE(check_import_record(xverse, parse(text))) << text;
    }
}

// Chain and blockchain name must fit together, and both must fit the bridge; the schema must fit
// the wallet.
TEST(WalletImportRecords, EvmRecordsFollowTheBridgesChainAndSchema) {
    struct Case {
        WalletBridgeKind kind;
        json record;
        bool passes;
    };
    // Chain 56 goes with "bsc" and 2020 with "ronin", while 1 and 8453 go with "ethereum", so
    // "base" fails for 8453. A bsc bridge needs no chain_id of its own to expect 56. Its trust
    // flag changes the schema: the same record with the MetaMask schema passes without the flag
    // and fails with it.
    const Case cases[] = {
        {{.tag = Tag::metamask, .chain_id = 1}, evm_record("ethereum", 1), true},
        {{.tag = Tag::metamask, .chain_id = 8453}, evm_record("ethereum", 8453), true},
        {{.tag = Tag::metamask, .chain_id = 8453}, evm_record("base", 8453), false},
        {{.tag = Tag::metamask, .chain_id = 2020}, evm_record("ronin", 2020), true},
        {{.tag = Tag::metamask, .chain_id = 2020}, evm_record("ethereum", 2020), false},
        {{.tag = Tag::metamask, .chain_id = 1}, evm_record("ethereum", 10), false},
        {{.tag = Tag::bsc}, evm_record("bsc", 56), true},
        {{.tag = Tag::bsc, .trust = true}, evm_record("bsc", 56), false},
        {{.tag = Tag::bsc, .trust = true}, evm_record("bsc", 56, "vorlix-trust-wallet-import"), true},
        {{.tag = Tag::evm_provider, .chain_id = 56, .evm_provider = EvmProvider::coinbase},
         evm_record("bsc", 56, "vorlix-coinbase-wallet-import"), true},
        {{.tag = Tag::evm_provider, .chain_id = 2020, .evm_provider = EvmProvider::ronin},
         evm_record("ronin", 2020, "vorlix-ronin-wallet-import"), true},
        {{.tag = Tag::evm_provider, .chain_id = 137, .evm_provider = EvmProvider::trust},
         evm_record("ethereum", 137, "vorlix-metamask-import"), false},
    };
    for (const Case& c : cases) EXPECT_EQ(check_import_record(c.kind, c.record), c.passes) << c.record.dump();

    const WalletBridgeKind mainnet{.tag = Tag::metamask, .chain_id = 1};
    // Takes the record by value, so base stays intact and the changes do not add up. The result is
    // parsed anew, which gives the replaced value its posted type as well.
    auto with = [](json record, const char* key, json value) {
        record[key] = std::move(value);
        return as_posted(record);
    };
    const json base = evm_record("ethereum", 1);
    // The record passes unchanged in the first row above, so only the replaced field can cause the
    // refusal. The addresses have a capital X in the prefix, 39 digits instead of 40, and a G that
    // is not a hex digit. An export time must be a non-negative whole number, and a chain written
    // as text does not count as a number.
    for (const json& broken : {
             with(base, "walletAddress", "0X52908400098527886E0F7030069857D2E4169EE7"),
             with(base, "walletAddress", "0x52908400098527886E0F7030069857D2E4169EE"),
             with(base, "walletAddress", "0x52908400098527886E0F7030069857D2E4169EEG"),
             with(base, "walletAddress", 5),
             with(base, "exportedAt", -1),
             with(base, "exportedAt", "1700000000000"),
             with(base, "exportedAt", 1.5),
             with(base, "chainId", "1"),
         }) {
        EXPECT_FALSE(check_import_record(mainnet, broken)) << broken.dump();
    }
}

TEST(WalletImportRecords, SolanaAndStacksAddressesUseTheirAlphabets) {
    const WalletBridgeKind phantom{.tag = Tag::phantom};
    EXPECT_TRUE(check_import_record(phantom, solana_record(kSolanaAddress)));
    // 44 and 32 are the longest and shortest lengths accepted, with 45 and 31 refused below.
    // Base58 text of 44 z's stands for more than 32 bytes, so its passing shows that only
    // characters and length are checked.
    EXPECT_TRUE(check_import_record(phantom, solana_record(std::string(44, 'z'))));
    EXPECT_TRUE(check_import_record(phantom, solana_record(std::string(32, '1'))));
    EXPECT_FALSE(check_import_record(phantom, solana_record(std::string(31, 'z'))));
    EXPECT_FALSE(check_import_record(phantom, solana_record(std::string(45, 'z'))));
    // These four are left out of the Base58 alphabet because they look alike. The address is 41
    // characters long, well within the limits, so the refusal is due to the character alone.
    for (char bad : {'0', 'O', 'I', 'l'}) {
        EXPECT_FALSE(check_import_record(phantom, solana_record(std::string(40, 'z') + bad))) << bad;
    }
    // In UTF-8 the accented letter takes two bytes, which makes 30 + 2 = 32. A check of the byte
    // length alone would let this through.
    EXPECT_FALSE(check_import_record(phantom, solana_record(std::string(30, 'z') + "é")));
    json wrong_network = solana_record(kSolanaAddress);
    wrong_network["network"] = "devnet";
    EXPECT_FALSE(check_import_record(phantom, wrong_network));
    // The same record passes for Phantom; it fails here because its schema belongs to another
    // wallet.
    EXPECT_FALSE(check_import_record({.tag = Tag::solana_provider, .solana_provider = SolanaProvider::trust},
                                     solana_record(kSolanaAddress)));

    const WalletBridgeKind stacks{.tag = Tag::xverse, .stacks = true};
    // After "SP" come 20 to 39 characters, so 19 and 40 fail. L and U are outside the alphabet,
    // and the prefix must be in capitals.
    EXPECT_TRUE(check_import_record(stacks, stacks_record("SP" + std::string(39, 'A'))));
    EXPECT_TRUE(check_import_record(stacks, stacks_record("SP" + std::string(20, '7'))));
    EXPECT_FALSE(check_import_record(stacks, stacks_record("SP" + std::string(19, 'A'))));
    EXPECT_FALSE(check_import_record(stacks, stacks_record("SP" + std::string(40, 'A'))));
    EXPECT_FALSE(check_import_record(stacks, stacks_record("SP" + std::string(25, 'A') + "L")));
    EXPECT_FALSE(check_import_record(stacks, stacks_record("SP" + std::string(25, 'A') + "U")));
    EXPECT_FALSE(check_import_record(stacks, stacks_record("sp" + std::string(25, 'A'))));
    // The stacks flag selects the record type: without it an Xverse bridge expects inscriptions
    // and refuses a Stacks record.
    EXPECT_FALSE(check_import_record({.tag = Tag::xverse}, stacks_record("SP" + std::string(25, 'A'))));
}

TEST(WalletImportRecords, BitcoinAddressRecordsListOneToTwentyMainnetAddresses) {
    const std::string p2pkh = "1BvBMSEYstWetqTFn5Au4m4GFg7xJaNVN2";
    const std::string bech32 = "bc1qar0srrr7xfkvy5l643lydnw9re59gtzzwf5mdq";
    // The same address appears twice, and duplicates are accepted.
    EXPECT_TRUE(check_bitcoin_address_import(bitcoin_record({p2pkh, bech32, p2pkh})));
    // Round brackets matter: they build 20 copies of the address, the upper limit. Braces would
    // build a list of two entries, the number 20 and the address.
    EXPECT_TRUE(check_bitcoin_address_import(bitcoin_record(json(20, json(bech32)))));
    EXPECT_FALSE(check_bitcoin_address_import(bitcoin_record(json(21, json(bech32)))));
    EXPECT_FALSE(check_bitcoin_address_import(bitcoin_record(json::array())));
    // One bad entry refuses the whole list. This one is the valid bech32 address in capitals.
    EXPECT_FALSE(check_bitcoin_address_import(bitcoin_record({p2pkh, "BC1QAR0SRRR7XFKVY5L643LYDNW9RE59GTZZWF5MDQ"})));
    // 1 + 35 = 36 characters is one too many, and the next line passes with 35. That a made-up run
    // of J's passes shows that the form is checked, not the checksum.
    EXPECT_FALSE(check_bitcoin_address_import(bitcoin_record({"3" + std::string(35, 'J')})));
    EXPECT_TRUE(check_bitcoin_address_import(bitcoin_record({"3" + std::string(34, 'J')})));
    EXPECT_FALSE(check_bitcoin_address_import(bitcoin_record({"bc1" + std::string(10, 'q')})));
    EXPECT_FALSE(check_bitcoin_address_import(bitcoin_record({p2pkh, 7})));
    // A single address must still come in a list; a bare string is refused.
    EXPECT_FALSE(check_bitcoin_address_import(bitcoin_record(p2pkh)));
    json no_network = bitcoin_record({p2pkh});
    no_network.erase("network");
    EXPECT_FALSE(check_bitcoin_address_import(no_network));
    // A C++-built signed 1 is not how a page's text arrives; -1 never passes.
    EXPECT_FALSE(check_tronlink_import(parse(R"({"schema":"vorlix-tronlink-import","version":1,"blockchain":"tron",
        "network":"mainnet","walletAddress":"TLa2f6VPqDgRE67v1736s7bJ8Ray5wYjU7","exportedAt":-0.0})")));
}

TEST(WalletImportRecords, TronRecordsNeedAMainnetAddressAndAWholeExportTime) {
    EXPECT_TRUE(check_tronlink_import(tron_record()));
    json extra = tron_record();
    // Unknown fields do not make a record fail here. They are kept out later, when the payload is
    // built.
    extra["extra"] = "kept out";
    EXPECT_TRUE(check_tronlink_import(as_posted(extra)));
    // The full address has 34 characters starting with T. The broken ones have 33 characters, a
    // wrong first letter, and the right length but a final 0, which Base58 does not contain.
    for (const auto& [key, value] : std::vector<std::pair<const char*, json>>{
             {"exportedAt", -1},
             {"exportedAt", "123"},
             {"walletAddress", kTronAddress.substr(0, 33)},
             {"walletAddress", "X" + kTronAddress.substr(1)},
             {"walletAddress", kTronAddress.substr(0, 33) + "0"},
             {"network", "nile"},
         }) {
        // A fresh record for each round, so exactly one field is wrong at a time.
        json broken = tron_record();
        broken[key] = value;
        EXPECT_FALSE(check_tronlink_import(as_posted(broken))) << broken.dump();
    }
}

TEST(WalletImportRecords, AddressBridgePayloadsAreBuiltNotCopied) {
    json posted = bitcoin_record({"1BvBMSEYstWetqTFn5Au4m4GFg7xJaNVN2"});
    // Differs from the ID given to bitcoin_address_payload below, to show that the posted one
    // never wins.
    posted["requestId"] = "posted-id";
    posted["extra"] = true;
    // Objects are equal only if they have the same keys, so this also proves that "extra" was
    // dropped. The signed 1 written here still equals the unsigned 1 of a parsed record, as the
    // library compares integers by value.
    EXPECT_EQ(bitcoin_address_payload(posted, "AABBCCDDEEFF00112233445566778899"),
              json({{"schema", "vorlix-bitcoin-address-import"},
                    {"version", 1},
                    {"provider", "trustwallet"},
                    {"network", "mainnet"},
                    {"addresses", {"1BvBMSEYstWetqTFn5Au4m4GFg7xJaNVN2"}},
                    {"requestId", "AABBCCDDEEFF00112233445566778899"}}));
    json tron = tron_record();
    tron["extra"] = 1;
    tron["schema"] = "vorlix-tronlink-import";
    // The address and the export time of 5 carry over from the record, and the added field is
    // gone.
    EXPECT_EQ(tronlink_payload(tron), json({{"schema", "vorlix-tronlink-import"},
                                            {"version", 1},
                                            {"blockchain", "tron"},
                                            {"network", "mainnet"},
                                            {"walletAddress", kTronAddress},
                                            {"exportedAt", 5}}));
}

}  // namespace
