// The chain inventory commands through the real dispatcher against fakes of
// the Alchemy NFT API, Moralis, TRONSCAN and the Robinhood Chain node on
// 127.0.0.1: argument rules in their order, routing, the request each
// provider receives, status and size handling, and the key store.
#include "app/dispatch_fixture.h"
#include "app/dispatcher.h"
#include "common/endpoints.h"
#include "fakes/http_server.h"
#include "platform/data_folders.h"
#include "wallet_import/wallet_import_commands.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

namespace {

using namespace zantro;
using json = nlohmann::json;
namespace fs = std::filesystem;
using fakes::FakeResponse;
using fakes::HttpServer;

// The address mixes upper and lower case on purpose: the expected request targets contain it as
// written, so a command that changed its case would fail.
const std::string kOwner = "0xAbCdEf0123456789abcdef0123456789ABCDEF01";
// Both TRON values are 34 characters long. The refusal tests rely on that when they keep the first
// 33 and add a different last one.
const std::string kTronOwner = "TJRabPrwbZy45sbavfcjinPJC18kjpRTv8";
const std::string kTronContract = "TCzUYnFSwtH9bvRKGE3SRbNEn2Nt7KnkEN";

// No status is set here or in the Moralis page, so both use the default of FakeResponse, which the
// commands have to take as success.
const FakeResponse kAlchemyPage{
    .body = R"({"ownedNfts":[{"contract":{"address":"0x1"},"tokenId":"10"}],"pageKey":"next","totalCount":1})",
    .headers = {{"Content-Type", "application/json"}, {"Access-Control-Allow-Origin", "*"}}};
const FakeResponse kMoralisPage{
    .body = R"({"result":[{"token_address":"0x1","token_id":"7"}],"cursor":null,"page":0,"page_size":100})",
    .headers = {{"Content-Type", "application/json"}}};

// Gives each test its own temporary data folders, a dispatcher with the real commands and four
// local servers, with the endpoint names redirected to those servers by an override file. Tests
// set the servers' answers, send commands through call or error_of and then inspect the recorded
// requests.
class ChainInventoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and the
        // folder name is taken from that buffer afterwards.
        std::string pattern = (fs::temp_directory_path() / "zantro-chain-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        for (const char* name : {"data", "config", "cache"}) fs::create_directories(m_root / name);
        ::setenv("XDG_DATA_HOME", (m_root / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (m_root / "config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (m_root / "cache").c_str(), 1);
        // The folder is looked up on each use instead of being stored, in the same way as the key
        // store test finds the file it inspects.
        m_app.app_data_folder = [] { return platform::app_data_folder(); };
        wallet_import::register_wallet_import_commands(m_dispatcher);
        std::map<std::string, std::string> bases;
        // These eight names share the server called alchemy, so tests tell their requests apart by
        // path and not by server. Moralis, TRONSCAN and the Robinhood node each get a server of
        // their own, which lets a test prove that a provider was not contacted.
        for (auto name : {endpoints::kAlchemyNftBase, endpoints::kAlchemyNftOptimism, endpoints::kAlchemyNftPolygon,
                          endpoints::kAlchemyNftEthereum, endpoints::kHelius, endpoints::kHiro,
                          endpoints::kIpfsGateway, endpoints::kCoinGecko}) {
            bases[std::string(name)] = alchemy.base_url();
        }
        bases[std::string(endpoints::kMoralis)] = moralis.base_url();
        bases[std::string(endpoints::kTronscan)] = tronscan.base_url();
        bases[std::string(endpoints::kAlchemyRobinhood)] = robinhood.base_url();
        const fs::path file = m_root / "endpoints.json";
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the environment variable points to it.
        std::ofstream(file) << json(bases).dump();
        zantro::endpoints::allow_override_file(true);
        ::setenv(endpoints::kOverrideVariable, file.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv(endpoints::kOverrideVariable);
        // With an error code passed in, a folder that cannot be removed does not throw out of the
        // teardown.
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }

    // Sends one command through the dispatcher and blocks until its sink has an answer, for at
    // most 60 seconds. A rejected command becomes an error result. Because it waits, calls made
    // one after another reach the servers in that order, and tests rely on this when they index
    // the recorded requests.
    Result<json> call(const std::string& name, json payload) {
        auto sink = std::make_shared<zantro::testing::RecordingSink>();
        CommandMessage message = zantro::testing::make_message(name, std::move(payload), sink);
        message.app = std::make_shared<AppHandle>(m_app);
        EXPECT_TRUE(m_dispatcher.dispatch_invoke(message)) << name;
        EXPECT_TRUE(sink->wait(std::chrono::seconds(60))) << name;
        if (!sink->resolved()) return make_error(sink->error());
        return sink->value();
    }
    // Folds both outcomes into one string. A success becomes "<ok> " plus its JSON, so it cannot
    // pass for an expected error and shows up in the failure message. The Robinhood table also
    // uses this to compare successes: the balance 0 is expected as <ok> "0" with its quotes.
    std::string error_of(const std::string& name, json payload) {
        auto reply = call(name, std::move(payload));
        return reply ? "<ok> " + reply->dump() : reply.error();
    }
    // Builds arguments that are valid for most tests, then lets extra add or replace members. For
    // example, an extra chainId of -1 overwrites the chain parameter, and an extra provider of
    // null adds the member with a null value.
    static json evm(std::uint64_t chain, std::string key = "alchemy_key-1", json extra = json::object()) {
        json args = {{"chainId", chain}, {"apiKey", key}, {"owner", kOwner}};
        args.update(extra);
        return args;
    }
    static std::string header(const fakes::RecordedRequest& request, std::string_view name) {
        for (const auto& [key, value] : request.headers) {
            if (std::equal(key.begin(), key.end(), name.begin(), name.end(),
                           [](char a, char b) { return std::tolower(a) == std::tolower(b); })) {
                return value;
            }
        }
        return "<none>";
    }

    // Members are destroyed in reverse order, so the dispatcher goes before the servers its
    // commands talk to.
    HttpServer alchemy, moralis, tronscan, robinhood;
    fs::path m_root;
    AppHandle m_app;
    app::Dispatcher m_dispatcher;
};

TEST_F(ChainInventoryTest, AlchemyPageIsRequestedInItsFormAndReturnedUnchanged) {
    alchemy.fallback([](const fakes::RecordedRequest&) { return kAlchemyPage; });
    // The spaces and the tab around the key must be gone from the request path checked below.
    auto first = call("load_evm_nft_page", evm(8453, "  alchemy_key-1\t"));
    ASSERT_TRUE(first) << first.error();
    // The comparison is between parsed values, so it covers the members and their values but not
    // the spacing of the text.
    EXPECT_EQ(*first, json::parse(kAlchemyPage.body));
    // A provider of null has to count as not given, so the request still goes to Alchemy. The
    // cursor contains characters with a meaning in a query: "a b&c=d" must arrive as a+b%26c%3Dd,
    // or the provider would read it as two parameters.
    auto next = call("load_evm_nft_page", evm(10, "alchemy_key-1", {{"pageKey", "a b&c=d"}, {"provider", nullptr}}));
    ASSERT_TRUE(next) << next.error();

    const auto requests = alchemy.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target,
              "/nft/v3/alchemy_key-1/getNFTsForOwner?owner=" + kOwner + "&withMetadata=true&pageSize=100");
    // Alchemy gets its key in the path, so the header that Moralis uses must be absent.
    EXPECT_EQ(header(requests[0], "X-API-Key"), "<none>");
    EXPECT_EQ(requests[1].target, "/nft/v3/alchemy_key-1/getNFTsForOwner?owner=" + kOwner +
                                      "&withMetadata=true&pageSize=100&pageKey=a+b%26c%3Dd");
    EXPECT_TRUE(moralis.requests().empty());
}

TEST_F(ChainInventoryTest, MoralisRowsAndTheMoralisProviderUseTheMoralisForm) {
    moralis.fallback([](const fakes::RecordedRequest&) { return kMoralisPage; });
    // Cronos, BNB Smart Chain and Ronin have no Alchemy NFT API: "alchemy"
    // goes to Moralis with its key rule (a "." passes) and its header.
    const std::vector<std::pair<json, std::string>> cases = {
        {evm(25, " moralis.key "), "cronos"},
        {evm(56, "moralis.key"), "bsc"},
        {evm(2020, "moralis.key", {{"provider", "alchemy"}}), "0x7e4"},
        {evm(1, "moralis.key", {{"provider", "moralis"}}), "0x1"},
        {evm(137, "moralis.key", {{"provider", "moralis"}, {"pageKey", std::string(4096, 'c')}}), "0x89"},
    };
    // Cronos and BNB Smart Chain are sent by name, the others as the chain id in hexadecimal: 2020
    // is 0x7e4, since 7 * 256 + 228 = 2020, and 137 is 0x89.
    for (const auto& [args, chain] : cases) {
        auto reply = call("load_evm_nft_page", args);
        ASSERT_TRUE(reply) << args.dump() << ": " << reply.error();
    }
    const auto requests = moralis.requests();
    // Calls run one at a time, so request i belongs to case i. The assertion keeps the indexing
    // below within range.
    ASSERT_EQ(requests.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        std::string expected =
            "/api/v2.2/" + kOwner + "/nft?chain=" + cases[i].second + "&normalizeMetadata=true&limit=100";
        // Only the last case has a cursor. Its 4096 characters are the longest accepted length;
        // the next test has 4097 refused.
        if (i == 4) expected += "&cursor=" + std::string(4096, 'c');
        EXPECT_EQ(requests[i].target, expected);
        EXPECT_EQ(header(requests[i], "X-API-Key"), "moralis.key");
    }
    EXPECT_TRUE(alchemy.requests().empty());
}

TEST_F(ChainInventoryTest, EvmArgumentsAreCheckedInOrderBeforeAnyRequest) {
    const std::string key256(256, 'k');
    // Several rows contain two faults to fix the order of the checks: provider, network, key,
    // owner, cursor. "bad key" with the provider "Alchemy" reports the provider, and "bad key" on
    // chain 1 reports the network. The owner rows use a key of 256 characters, the longest
    // accepted for Alchemy, so they get past the key check, while 257 characters are refused.
    const std::vector<std::pair<json, std::string>> cases = {
        {evm(8453, "bad key", {{"provider", "Alchemy"}}), "Unsupported NFT API provider"},
        {evm(8453, "k", {{"provider", "alchemy "}}), "Unsupported NFT API provider"},
        {evm(1, "bad key"), "Unsupported NFT inventory network"},
        {evm(4663), "Unsupported NFT inventory network"},
        {evm(4663, "k", {{"provider", "moralis"}}), "Unsupported Moralis NFT network"},
        {evm(8453, key256 + "k"), "Enter a valid Alchemy API key in Settings."},
        {evm(8453, "has.dot"), "Enter a valid Alchemy API key in Settings."},
        {evm(8453, "   "), "Enter a valid Alchemy API key in Settings."},
        {evm(56, "inner space"), "Enter a valid Moralis API key in Settings."},
        {evm(56, std::string(4097, 'm')), "Enter a valid Moralis API key in Settings."},
        {evm(56, "caf\xc3\xa9"), "Enter a valid Moralis API key in Settings."},
        {evm(8453, key256, {{"owner", "0X" + std::string(40, 'a')}}), "Invalid EVM wallet address."},
        {evm(8453, key256, {{"owner", "0x" + std::string(39, 'a')}}), "Invalid EVM wallet address."},
        {evm(8453, key256, {{"owner", "0x" + std::string(41, 'a')}}), "Invalid EVM wallet address."},
        {evm(8453, key256, {{"owner", "0x" + std::string(39, 'a') + "g"}}), "Invalid EVM wallet address."},
        {evm(8453, key256, {{"pageKey", ""}}), "Invalid EVM NFT inventory cursor."},
        {evm(56, "m", {{"pageKey", std::string(4097, 'c')}}), "Invalid EVM NFT inventory cursor."},
    };
    for (const auto& [args, expected] : cases) EXPECT_EQ(error_of("load_evm_nft_page", args), expected) << args.dump();
    // Checked once after the loop: a single request from one of the rows would show here.
    EXPECT_TRUE(alchemy.requests().empty());
    EXPECT_TRUE(moralis.requests().empty());
    // A fraction or a negative chain id never reaches the body.
    EXPECT_NE(error_of("load_evm_nft_page", evm(1, "k", {{"chainId", -1}})).find("invalid args"), std::string::npos);
}

TEST_F(ChainInventoryTest, StatusesAreReportedWithoutTheBodyOrTheKey) {
    // The body repeats the key, so a message that quoted the answer would differ from the exact
    // text expected below.
    alchemy.route("/nft/v3/secretkey/getNFTsForOwner",
                  {.status = 403, .body = R"({"error":"secretkey not allowed"})"});
    // The answer is chosen by the chain in the query: 403 for Polygon (0x89), 500 for Cronos and a
    // redirect for the remaining one, BNB Smart Chain.
    moralis.fallback([](const fakes::RecordedRequest& request) {
        if (request.target.find("0x89") != std::string::npos) return FakeResponse{.status = 403, .body = "{}"};
        if (request.target.find("cronos") != std::string::npos) return FakeResponse{.status = 500, .body = "{}"};
        return FakeResponse{.status = 302, .headers = {{"Location", "http://127.0.0.1:1/elsewhere"}}};
    });
    // A 403 adds advice that fits the provider, app settings for Alchemy and key or plan for
    // Moralis. The 500 and the 302 give just the network and the number.
    EXPECT_EQ(error_of("load_evm_nft_page", evm(8453, "secretkey")),
              "Base NFT API returned HTTP 403. Check your Alchemy app network and NFT API settings.");
    EXPECT_EQ(error_of("load_evm_nft_page", evm(137, "secretkey", {{"provider", "moralis"}})),
              "Polygon NFT API returned HTTP 403. Check your Moralis API key and plan.");
    EXPECT_EQ(error_of("load_evm_nft_page", evm(25, "secretkey")), "Cronos NFT API returned HTTP 500.");
    EXPECT_EQ(error_of("load_evm_nft_page", evm(56, "secretkey")), "BNB Smart Chain NFT API returned HTTP 302.");
    EXPECT_EQ(moralis.requests().size(), 3u);  // the redirect was not followed
}

TEST_F(ChainInventoryTest, EvmBodyCapIsCountedWhileReading) {
    constexpr std::size_t kCap = 16 * 1024 * 1024;
    // A JSON string that fills the cap exactly: quotes plus padding.
    std::string exact = "\"" + std::string(kCap - 2, 'a') + "\"";
    // A chunked answer announces no length up front, so the limit has to be applied to the bytes
    // as they come in.
    alchemy.route("/nft/v3/k/getNFTsForOwner", {.body = exact, .chunked = true});
    auto accepted = call("load_evm_nft_page", evm(8453, "k"));
    ASSERT_TRUE(accepted) << accepted.error();
    EXPECT_EQ(accepted->get_ref<const std::string&>().size(), kCap - 2);

    // A trailing space is valid JSON, so the one extra byte is the only possible reason for the
    // refusal.
    alchemy.route("/nft/v3/k/getNFTsForOwner", {.body = exact + " ", .chunked = true});
    EXPECT_EQ(error_of("load_evm_nft_page", evm(8453, "k")), "EVM NFT API response exceeded the size limit.");
    alchemy.route("/nft/v3/k/getNFTsForOwner", {.body = "not json"});
    EXPECT_EQ(error_of("load_evm_nft_page", evm(8453, "k")), "Invalid JSON returned by the EVM NFT API.");
    // A success status with an empty body is an error too and is not passed on as an empty page.
    alchemy.route("/nft/v3/k/getNFTsForOwner", {.body = ""});
    EXPECT_EQ(error_of("load_evm_nft_page", evm(8453, "k")), "Invalid JSON returned by the EVM NFT API.");
}

TEST_F(ChainInventoryTest, UnreachableProviderHasItsOwnSentence) {
    const fs::path file = m_root / "endpoints.json";
    // The file is rewritten after SetUp has run, so the expected error depends on the command
    // reading the override again when it looks up its endpoint.
    std::ofstream(file) << json({{"alchemy-nft-base", "http://127.0.0.1:1"}}).dump();
    EXPECT_EQ(error_of("load_evm_nft_page", evm(8453, "k")), "Zantro could not reach the EVM NFT API.");
    EXPECT_EQ(error_of("load_tron_nft_page", {{"owner", kTronOwner}, {"apiKey", "k"}, {"start", 0}}),
              "TRONSCAN request failed");
}

TEST_F(ChainInventoryTest, TronHoldingsAndContractPagesAreRequestedInOrder) {
    tronscan.fallback([](const fakes::RecordedRequest&) {
        return FakeResponse{.body = R"({"code":200,"data":[{"tokenId":"1"}],"total":1})",
                            .headers = {{"Content-Type", "application/json"}}};
    });
    // 9950 is the highest start accepted, as the next test has 10000 refused, along with 25 and
    // 9999, which are not multiples of the page size 50. The spaces around the key must not reach
    // the header.
    auto holdings = call("load_tron_nft_page", {{"owner", kTronOwner}, {"apiKey", " tron-key "}, {"start", 9950}});
    ASSERT_TRUE(holdings) << holdings.error();
    EXPECT_EQ((*holdings)["total"], 1);
    // Giving a contract switches to another path and other parameter names: the owner moves from
    // address to ownerAddress and the tokens are sorted by id.
    auto contract = call("load_tron_nft_page",
                         {{"owner", kTronOwner}, {"apiKey", "tron-key"}, {"contract", kTronContract}, {"start", 50}});
    ASSERT_TRUE(contract) << contract.error();
    const auto requests = tronscan.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target,
              "/api/account/tokens?address=" + kTronOwner + "&show=3&hidden=1&start=9950&limit=50");
    EXPECT_EQ(header(requests[0], "TRON-PRO-API-KEY"), "tron-key");
    EXPECT_EQ(requests[1].target, "/api/trc721/token?contract=" + kTronContract + "&ownerAddress=" + kTronOwner +
                                      "&sort=tokenId&start=50&limit=50");
}

TEST_F(ChainInventoryTest, TronArgumentsAndAnswersAreChecked) {
    // Starts from valid arguments and replaces the members under test, so a row fails for just the
    // fault it names.
    const auto args = [](json extra) {
        json value = {{"owner", kTronOwner}, {"apiKey", "tron-key"}, {"start", 0}};
        value.update(extra);
        return value;
    };
    const std::vector<std::pair<json, std::string>> refused = {
        {args({{"start", 10000}}), "Invalid TRON inventory request"},
        {args({{"start", 25}}), "Invalid TRON inventory request"},
        {args({{"start", 9999}}), "Invalid TRON inventory request"},
        {args({{"owner", kTronOwner.substr(0, 33)}, {"apiKey", ""}}), "Invalid TRON inventory request"},
        {args({{"owner", kTronOwner + "1"}}), "Invalid TRON inventory request"},
        {args({{"owner", "t" + kTronOwner.substr(1)}}), "Invalid TRON inventory request"},
        {args({{"owner", kTronOwner.substr(0, 33) + "0"}}), "Invalid TRON inventory request"},
        {args({{"owner", kTronOwner.substr(0, 33) + "l"}}), "Invalid TRON inventory request"},
        {args({{"apiKey", "inner space"}}), "Enter your TRONSCAN API key in Wallet Bridge / APIs."},
        {args({{"apiKey", "  "}}), "Enter your TRONSCAN API key in Wallet Bridge / APIs."},
        {args({{"contract", ""}}), "Invalid TRC-721 contract"},
        {args({{"contract", kTronContract.substr(0, 33) + "O"}}), "Invalid TRC-721 contract"},
    };
    for (const auto& [payload, expected] : refused) {
        EXPECT_EQ(error_of("load_tron_nft_page", payload), expected) << payload.dump();
    }
    // None of the refused rows may have caused a request. This has to be checked before the
    // answers below start producing some.
    EXPECT_TRUE(tronscan.requests().empty());

    // A success status is not enough. The body must be an object whose code is the integer 200, so
    // 200.0 and "200" fail, and whose data is an array. Text that does not parse has its own
    // message.
    const std::vector<std::pair<FakeResponse, std::string>> answers = {
        {{.status = 429, .body = "{}"}, "TRONSCAN returned HTTP 429. Check the API key and rate limit."},
        {{.body = R"({"code":200.0,"data":[]})"}, "TRONSCAN returned an invalid inventory response"},
        {{.body = R"({"code":"200","data":[]})"}, "TRONSCAN returned an invalid inventory response"},
        {{.body = R"({"data":[]})"}, "TRONSCAN returned an invalid inventory response"},
        {{.body = R"({"code":200,"data":{}})"}, "TRONSCAN returned an invalid inventory response"},
        {{.body = R"([1])"}, "TRONSCAN returned an invalid inventory response"},
        {{.body = "{"}, "Invalid TRONSCAN JSON"},
    };
    for (const auto& [response, expected] : answers) {
        // Each pass sets the route for the same path again, so the call that follows sees the
        // answer of its own row.
        tronscan.route("/api/account/tokens", response);
        EXPECT_EQ(error_of("load_tron_nft_page", args(json::object())), expected) << response.body;
    }

    constexpr std::size_t kCap = 8 * 1024 * 1024;
    const std::string prefix = R"({"code":200,"data":[],"pad":")";
    // The prefix, the padding and the closing quote and brace add up to the cap: the 2 subtracted
    // stands for those last two characters. The body is a valid answer of exactly 8 MiB, and the
    // later one is larger by a single space.
    const std::string exact = prefix + std::string(kCap - prefix.size() - 2, 'x') + "\"}";
    tronscan.route("/api/account/tokens", {.body = exact, .chunked = true});
    auto accepted = call("load_tron_nft_page", args(json::object()));
    EXPECT_TRUE(accepted) << accepted.error();
    tronscan.route("/api/account/tokens", {.body = exact + " ", .chunked = true});
    EXPECT_EQ(error_of("load_tron_nft_page", args(json::object())), "TRONSCAN response is too large");
}

TEST_F(ChainInventoryTest, RobinhoodBalanceIsOneJsonRpcCall) {
    // The balance comes back as hexadecimal digits without the 0x, in the letter case the node
    // used. It stays a string and is not turned into a number.
    robinhood.fallback([](const fakes::RecordedRequest&) {
        return FakeResponse{.body = R"({"jsonrpc":"2.0","id":1,"result":"0x14D1120D7B160000"})"};
    });
    auto balance = call("load_robinhood_balance", {{"apiKey", " rh_key "}, {"owner", kOwner}});
    ASSERT_TRUE(balance) << balance.error();
    EXPECT_EQ(*balance, "14D1120D7B160000");
    const auto requests = robinhood.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    // The key belongs in the path and must have lost the spaces around it.
    EXPECT_EQ(requests[0].target, "/v2/rh_key");
    EXPECT_EQ(header(requests[0], "Content-Type"), "application/json");
    // Comparing parsed values leaves the member order and spacing of the request free. The braces
    // around the owner and "latest" form a JSON array, because their elements are not name and
    // value pairs.
    EXPECT_EQ(json::parse(requests[0].body),
              json({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "eth_getBalance"}, {"params", {kOwner, "latest"}}}));
}

TEST_F(ChainInventoryTest, RobinhoodAnswersAndArgumentsAreChecked) {
    // Key and owner are both wrong here and the key is reported, so it is checked first. The key
    // limit is the same 256 characters as for the NFT API.
    EXPECT_EQ(error_of("load_robinhood_balance", {{"apiKey", std::string(257, 'a')}, {"owner", "nope"}}),
              "Enter a valid Alchemy API key in Settings.");
    EXPECT_EQ(error_of("load_robinhood_balance", {{"apiKey", "k"}, {"owner", "0x12"}}),
              "Invalid Robinhood Chain wallet address.");
    EXPECT_TRUE(robinhood.requests().empty());

    // A valid result is 0x followed by 1 to 64 hexadecimal digits, and 64 digits are 256 bits. So
    // "0x" alone, 65 digits, a missing prefix, other letters and a JSON number are refused. An RPC
    // error object gets the same sentence, as it has no result.
    const std::vector<std::pair<FakeResponse, std::string>> answers = {
        {{.body = R"({"result":"0x0"})"}, "<ok> \"0\""},
        {{.body = R"({"result":"0x)" + std::string(64, 'f') + R"("})"}, "<ok> \"" + std::string(64, 'f') + "\""},
        {{.body = R"({"result":"0x"})"}, "Robinhood Chain did not return a valid balance."},
        {{.body = R"({"result":"0x)" + std::string(65, 'f') + R"("})"}, "Robinhood Chain did not return a valid balance."},
        {{.body = R"({"result":"12"})"}, "Robinhood Chain did not return a valid balance."},
        {{.body = R"({"result":"0xzz"})"}, "Robinhood Chain did not return a valid balance."},
        {{.body = R"({"result":5})"}, "Robinhood Chain did not return a valid balance."},
        {{.body = R"({"error":{"code":-32000,"message":"x"}})"}, "Robinhood Chain did not return a valid balance."},
        {{.body = "nope"}, "Invalid JSON returned by the Robinhood Chain API."},
        {{.status = 401, .body = "{}"}, "Robinhood Chain API returned HTTP 401."},
        // The answer is capped at 1 MiB while it is read.
        {{.body = std::string(1024 * 1024 + 1, ' '), .chunked = true}, "Could not read the Robinhood Chain response."},
    };
    for (const auto& [response, expected] : answers) {
        robinhood.route("/v2/k", response);
        EXPECT_EQ(error_of("load_robinhood_balance", {{"apiKey", "k"}, {"owner", kOwner}}), expected)
            << response.body.substr(0, 80);
    }
}

TEST_F(ChainInventoryTest, KeysAreSealedOnDiskAndReadBack) {
    // Loading before anything was saved must give an empty object and not an error.
    auto empty = call("chain_api_keys_load", json::object());
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_EQ(*empty, json::object());

    // The third key has an empty value. It is accepted when saving but must be missing from what
    // is loaded afterwards.
    const json keys = {{"ethereum.apiKey", "alchemy-secret-1"}, {"tronApiKey", "tron-secret-2"}, {"evmApiKeys.base", ""}};
    auto saved = call("chain_api_keys_save", {{"keys", keys}});
    ASSERT_TRUE(saved) << saved.error();
    auto loaded = call("chain_api_keys_load", json::object());
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(*loaded, json({{"ethereum.apiKey", "alchemy-secret-1"}, {"tronApiKey", "tron-secret-2"}}));

    const fs::path file = *platform::app_data_folder() / "chain-api-keys.json";
    std::ifstream in(file);
    const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Both saved values contain the word "secret", so one search shows that neither is in the file
    // as plain text.
    EXPECT_EQ(stored.find("secret"), std::string::npos);
    // Only the read permission for other users is checked here; the remaining bits are left open.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::others_read, fs::perms::none);

    // A name with a space and a value that is not a string get the same message.
    EXPECT_EQ(error_of("chain_api_keys_save", {{"keys", {{"bad name", "x"}}}}), "Invalid chain API key name");
    EXPECT_EQ(error_of("chain_api_keys_save", {{"keys", {{"tronApiKey", 5}}}}), "Invalid chain API key name");
    // Loaded once more to show that the two refused saves neither replaced nor cleared the stored
    // keys.
    auto unchanged = call("chain_api_keys_load", json::object());
    EXPECT_EQ(*unchanged, *loaded);
}

TEST_F(ChainInventoryTest, PageLearnsOnlyItsOwnEndpoints) {
    auto bases = call("chain_api_endpoints", json::object());
    ASSERT_TRUE(bases) << bases.error();
    // SetUp overrides eleven names and this answer must contain five of them. The other Alchemy
    // networks, Moralis, TRONSCAN and the Robinhood node are left out, and the exact comparison
    // would catch an extra one. The five share one address because SetUp points them at the same
    // server.
    EXPECT_EQ(*bases, json({{"alchemy-nft-ethereum", alchemy.base_url()},
                            {"helius", alchemy.base_url()},
                            {"hiro", alchemy.base_url()},
                            {"ipfs-gateway", alchemy.base_url()},
                            {"coingecko", alchemy.base_url()}}));
}

}  // namespace
