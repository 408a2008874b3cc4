// The OpenSea key store, client and commands through the real dispatcher,
// against the fake OpenSea API on 127.0.0.1.
#include "fakes/opensea_fake.h"
#include "market/opensea_client.h"
#include "market/opensea_key.h"
#include "market_fixture.h"

#include <sys/stat.h>

namespace zantro::market {
namespace {

using namespace std::chrono_literals;
using fakes::FakeResponse;
using fakes::OpenSeaFake;
using testing::Json;
namespace fs = std::filesystem;

// Long and distinctive enough to be searched for in files, which the last test does.
const std::string kKey = "test-key-0123456789";
const std::string kContract = "0x" + std::string(40, 'a');
// 44 base58 characters, used as contract, owner and token identifier alike.
const std::string kMint = "7EYnhQoR9YM3N7UoaKRoA44Uy8JeaZV3qyouov87awMs";

class ZantroOpenSea : public testing::MarketFixture {
protected:
    // The base class goes first: it creates the temporary folder into which point_endpoints writes
    // its file.
    void SetUp() override {
        MarketFixture::SetUp();
        point_endpoints({{"opensea", m_fake.base_url()}});
    }

    // The ASSERT leaves only this helper. After a failed save the calling test is marked as failed
    // but carries on.
    void save_key(const std::string& key = kKey) {
        auto saved = call("opensea_save_key", {{"key", key}});
        ASSERT_TRUE(saved) << saved.error();
    }

    // Recorded names are lowered before the comparison, so the name must be passed in lower case.
    // The first match wins, and "<absent>" lets a test tell a missing header from one with an
    // empty value.
    std::string header(const fakes::RecordedRequest& request, std::string_view name) {
        for (const auto& [key, value] : request.headers) {
            std::string lower = key;
            for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (lower == name) return value;
        }
        return "<absent>";
    }

    // The folder may not exist until a key has been saved; tests that write here directly create
    // it first.
    fs::path key_file() { return data_folder() / kOpenSeaKeyFile; }

    // Constructed with the fixture object, before SetUp runs, so its address is already known when
    // the endpoints file is written.
    OpenSeaFake m_fake;
};

// The length must lie between 8 and 512 after trimming. The rows with an inner space, a non-ASCII
// letter or a DEL byte are long enough, so it is the character that refuses them.
TEST_F(ZantroOpenSea, KeyFormIsCheckedAfterTrimming) {
    const std::string ascii_8 = "abcdefgh";
    const std::string ascii_512(512, 'k');
    const struct {
        std::string input;
        std::optional<std::string> stored;  // none: refused
    } cases[] = {
        {" \t" + kKey + "\r\n", kKey},
        {ascii_8, ascii_8},
        {ascii_512, ascii_512},
        {"abcdefg", std::nullopt},
        {std::string(513, 'k'), std::nullopt},
        {"abcd efgh", std::nullopt},
        {"abcdefg\xc3\xa9", std::nullopt},
        {"abcdefg\x7f", std::nullopt},
        {"        ", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        // Clears the key of the previous row. Otherwise the status after a refusal could be true
        // because of an older key.
        call("opensea_delete_key");
        auto saved = call("opensea_save_key", {{"key", c.input}});
        if (!c.stored) {
            ASSERT_FALSE(saved) << c.input;
            EXPECT_EQ(saved.error(), "Invalid API key format") << c.input;
            EXPECT_EQ(*call("opensea_key_status"), Json(false)) << c.input;
            continue;
        }
        ASSERT_TRUE(saved) << c.input << ": " << saved.error();
        EXPECT_EQ(*saved, Json(nullptr));
        EXPECT_EQ(*call("opensea_key_status"), Json(true));
        // The status command only tells whether there is a key, so the stored text is read back
        // through load_opensea_key.
        auto loaded = load_opensea_key(m_app);
        ASSERT_TRUE(loaded) << loaded.error();
        EXPECT_EQ(*loaded, *c.stored);
    }
}

// A save has to check the new key before it touches the stored one, so a typing error cannot cost
// the user a working key.
TEST_F(ZantroOpenSea, RefusedKeyLeavesTheStoredOneAndSavingAgainReplacesIt) {
    save_key("first-key-1");
    EXPECT_FALSE(call("opensea_save_key", {{"key", "bad key"}}));
    EXPECT_EQ(*load_opensea_key(m_app), "first-key-1");

    save_key("second-key-2");
    EXPECT_EQ(*load_opensea_key(m_app), "second-key-2");
    // The temporary file must be gone once the save has finished.
    EXPECT_FALSE(fs::exists(data_folder() / kOpenSeaKeyTemporary));

    struct stat info {};
    ASSERT_EQ(::stat(key_file().c_str(), &info), 0);
    // The mask strips the file type bits and leaves the permissions: read and write for the owner,
    // nothing for anyone else.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // The file holds sealed bytes only, never the key text.
    std::ifstream in(key_file(), std::ios::binary);
    // The empty braces become an end-of-stream iterator, so the whole file is read.
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(bytes.find("second-key-2"), std::string::npos);
}

// A link already stands under the temporary file's name and points outside the data folder. A save
// that opened that name and followed the link would overwrite the target; it must succeed and
// leave "keep" in place.
TEST_F(ZantroOpenSea, SaveNeverWritesThroughALinkLeftAsTheTemporaryFile) {
    const fs::path outside = m_root / "outside.txt";
    std::ofstream(outside) << "keep";
    // No key has been saved yet, so the folder is created here for the link to go into.
    fs::create_directories(data_folder());
    fs::create_symlink(outside, data_folder() / kOpenSeaKeyTemporary);

    save_key();
    EXPECT_EQ(*load_opensea_key(m_app), kKey);
    std::ifstream in(outside);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "keep");
}

TEST_F(ZantroOpenSea, DeleteSucceedsWithoutAKeyAndEveryCommandThenRefusesWithoutARequest) {
    EXPECT_EQ(*call("opensea_delete_key"), Json(nullptr));
    EXPECT_EQ(*call("opensea_key_status"), Json(false));
    save_key();
    EXPECT_EQ(*call("opensea_delete_key"), Json(nullptr));
    EXPECT_EQ(*call("opensea_key_status"), Json(false));

    // The arguments are all valid. They are checked before the key, so a bad one would bring up
    // its own error and hide the one expected here.
    const std::pair<std::string, Json> commands[] = {
        {"opensea_test", Json::object()},
        {"opensea_collection_stats", {{"slug", "doodles-official"}}},
        {"opensea_ethereum_nft", {{"contract", kContract}, {"tokenId", "1"}}},
        {"opensea_solana_nft", {{"contract", kMint}, {"tokenId", "1"}}},
        {"opensea_solana_account_nfts", {{"owner", kMint}, {"cursor", nullptr}}},
        {"opensea_nft_events", {{"chain", "ethereum"}, {"contract", kContract}, {"tokenId", "1"}}},
    };
    for (const auto& [name, args] : commands) {
        auto reply = call(name, args);
        ASSERT_FALSE(reply) << name;
        EXPECT_EQ(reply.error(), "OpenSea API key is not configured") << name;
    }
    // Covers the whole test: saving, asking for the status and deleting did not contact the server
    // either.
    EXPECT_TRUE(m_fake.requests().empty());
}

// The status goes by the presence of the file and does not open the key, so even an empty file
// counts as configured. The contents are judged only when a command loads them.
TEST_F(ZantroOpenSea, UnreadableKeyFilesFailAtLoadWhileTheStatusSaysConfigured) {
    fs::create_directories(data_folder());
    // Empty and 5000 bytes both fail on size. 64 bytes pass that check and fail at the next step,
    // because they were never sealed.
    const struct {
        std::string content;
        std::string error;
    } cases[] = {
        {"", "Invalid secret size"},
        {std::string(5000, 'x'), "Invalid secret size"},
        {std::string(64, 'x'), "Windows credential protection failed"},
    };
    for (const auto& c : cases) {
        // The stream is a temporary that closes at the end of this statement, so the content is on
        // disk before the commands run.
        std::ofstream(key_file(), std::ios::binary | std::ios::trunc) << c.content;
        EXPECT_EQ(*call("opensea_key_status"), Json(true));
        auto reply = call("opensea_test");
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error(), c.error) << c.content.size();
    }
    EXPECT_TRUE(m_fake.requests().empty());
}

TEST_F(ZantroOpenSea, RequestCarriesTheKeyAndAcceptOnly) {
    // Saved with spaces around it; the header checked below must carry the trimmed key.
    save_key("  " + kKey + "  ");
    auto reply = call("opensea_test");
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(*reply, Json("OpenSea API connected"));

    const auto requests = m_fake.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/api/v2/collections?chain=ethereum&limit=1");
    EXPECT_EQ(header(requests[0], "x-api-key"), kKey);
    EXPECT_EQ(header(requests[0], "accept"), "application/json");
    // The HTTP client must not add a user agent or cookies of its own.
    EXPECT_EQ(header(requests[0], "user-agent"), "<absent>");
    EXPECT_EQ(header(requests[0], "cookie"), "<absent>");
}

TEST_F(ZantroOpenSea, StatusesAndBodiesMapToTheirSentences) {
    save_key();
    const std::string stats = "/api/v2/collections/cats/stats";
    // A JSON object padded to an exact byte count.
    const auto padded = [](std::size_t bytes) {
        const std::string head = R"({"total":{},"pad":")";
        return head + std::string(bytes - head.size() - 2, 'x') + "\"}";
    };
    // Any status outside the accepted ones is decided before the body is looked at. A 201 is
    // accepted like a 200, exactly 2,000,000 bytes still pass, and one byte more fails. The
    // chunked row announces no total length, so there the limit has to be applied to the bytes as
    // they are read. Then come the JSON check and the check that total is an object.
    const struct {
        FakeResponse answer;
        std::optional<std::string> error;  // none: the stats reply comes back
    } cases[] = {
        {{.status = 302, .headers = {{"Location", "/api/v2/collections"}}}, "OpenSea request failed (HTTP 302)"},
        {{.status = 401}, "OpenSea denied access (check API key and permissions)"},
        {{.status = 403}, "OpenSea denied access (check API key and permissions)"},
        {{.status = 404}, "OpenSea returned 404: resource not found"},
        {{.status = 429}, "OpenSea rate limit reached; retry later"},
        {{.status = 500}, "OpenSea request failed (HTTP 500)"},
        {{.status = 201, .body = R"({"total":{"floor_price":1}})"}, std::nullopt},
        {{.body = padded(2'000'000)}, std::nullopt},
        {{.body = padded(2'000'001)}, "OpenSea response exceeded 2 MB limit"},
        {{.body = padded(2'000'001), .chunked = true}, "OpenSea response exceeded 2 MB limit"},
        {{.body = "<html>busy</html>"}, "Invalid JSON returned by OpenSea"},
        {{.body = "[1,2]"}, "No collection statistics returned"},
        {{.body = R"({"total":[]})"}, "No collection statistics returned"},
        // An error status with a body beyond the cap is decided by its status.
        {{.status = 429, .body = std::string(3'000'000, 'x')}, "OpenSea rate limit reached; retry later"},
    };
    for (const auto& c : cases) {
        // Replaces the answer set by the previous row for the same path.
        m_fake.answer("/api/v2/collections/cats/stats", c.answer);
        const auto before = m_fake.requests().size();
        auto reply = call("opensea_collection_stats", {{"slug", "cats"}});
        EXPECT_EQ(m_fake.requests().size(), before + 1) << c.answer.status;  // no redirect followed, no retry
        if (c.error) {
            ASSERT_FALSE(reply) << c.answer.status;
            EXPECT_EQ(reply.error(), *c.error);
        } else {
            ASSERT_TRUE(reply) << reply.error();
            // The whole body comes back, padding included, and not just the total member.
            EXPECT_EQ(*reply, Json::parse(c.answer.body));
        }
    }
}

TEST_F(ZantroOpenSea, AStalledReplyIsAReadFailureAndASilentServerANetworkFailure) {
    save_key();
    // The reply begins and then stops after 10 bytes, so the time runs out while the body is being
    // read.
    m_fake.answer("/stall", {.body = R"({"total":{"floor_price":1,"pad":"xxxxxxxxxx"}})", .stall_after_bytes = 10});
    auto stalled = opensea_get(m_app, "/stall", 500ms);
    ASSERT_FALSE(stalled);
    EXPECT_EQ(stalled.error(), "Cannot read OpenSea response");

    // Here nothing arrives within the limit, since the delay of 5 s is ten times as long. That
    // gives the network sentence instead of the read one. Calling opensea_get directly allows a
    // limit of 500 ms and keeps the test short.
    m_fake.answer("/silent", {.body = "{}", .delay = 5s});
    auto silent = opensea_get(m_app, "/silent", 500ms);
    ASSERT_FALSE(silent);
    EXPECT_EQ(silent.error(), "OpenSea network error: The request timed out.");
}

TEST_F(ZantroOpenSea, ArgumentsAreCheckedBeforeTheKeyAndAnyRequest) {
    // No key is stored: a bad argument must be reported before that is found out.
    const std::string b58_32 = "123456789ABCDEFGHJKLMNPQRSTUVWXY";
    const struct {
        std::string command;
        Json args;
        std::string error;
    } cases[] = {
        {"opensea_collection_stats", {{"slug", std::string(121, 'a')}}, "Invalid OpenSea collection slug"},
        {"opensea_collection_stats", {{"slug", ""}}, "Invalid OpenSea collection slug"},
        {"opensea_collection_stats", {{"slug", "a.b"}}, "Invalid OpenSea collection slug"},
        {"opensea_collection_stats", {{"slug", "a b"}}, "Invalid OpenSea collection slug"},
        {"opensea_collection_stats", {{"slug", "caf\xc3\xa9"}}, "Invalid OpenSea collection slug"},
        {"opensea_ethereum_nft", {{"contract", "0X" + std::string(40, 'a')}, {"tokenId", "1"}},
         "Invalid Ethereum contract or token ID"},
        {"opensea_ethereum_nft", {{"contract", "0x" + std::string(41, 'a')}, {"tokenId", "1"}},
         "Invalid Ethereum contract or token ID"},
        {"opensea_ethereum_nft", {{"contract", "0x" + std::string(39, 'a') + "g"}, {"tokenId", "1"}},
         "Invalid Ethereum contract or token ID"},
        {"opensea_ethereum_nft", {{"contract", kContract}, {"tokenId", std::string(79, '9')}},
         "Invalid Ethereum contract or token ID"},
        {"opensea_ethereum_nft", {{"contract", kContract}, {"tokenId", ""}}, "Invalid Ethereum contract or token ID"},
        {"opensea_ethereum_nft", {{"contract", kContract}, {"tokenId", "-1"}}, "Invalid Ethereum contract or token ID"},
        {"opensea_solana_nft", {{"contract", kMint}, {"tokenId", std::string(21, '1')}},
         "Invalid OpenSea Solana contract or identifier"},
        {"opensea_solana_nft", {{"contract", kMint}, {"tokenId", b58_32.substr(0, 31) + "0"}},
         "Invalid OpenSea Solana contract or identifier"},
        {"opensea_solana_nft", {{"contract", kMint}, {"tokenId", b58_32.substr(0, 31) + "O"}},
         "Invalid OpenSea Solana contract or identifier"},
        {"opensea_solana_nft", {{"contract", kMint}, {"tokenId", b58_32.substr(0, 31) + "I"}},
         "Invalid OpenSea Solana contract or identifier"},
        {"opensea_solana_nft", {{"contract", kMint}, {"tokenId", b58_32.substr(0, 31) + "l"}},
         "Invalid OpenSea Solana contract or identifier"},
        {"opensea_solana_nft", {{"contract", kMint}, {"tokenId", ""}}, "Invalid OpenSea Solana contract or identifier"},
        {"opensea_solana_nft", {{"contract", b58_32.substr(0, 31)}, {"tokenId", "1"}},
         "Invalid OpenSea Solana contract or identifier"},
        {"opensea_solana_account_nfts", {{"owner", "short"}, {"cursor", ""}}, "Invalid Solana wallet address"},
        {"opensea_solana_account_nfts", {{"owner", kMint}, {"cursor", ""}}, "Invalid OpenSea pagination cursor"},
        {"opensea_solana_account_nfts", {{"owner", kMint}, {"cursor", std::string(4097, 'c')}},
         "Invalid OpenSea pagination cursor"},
        {"opensea_nft_events", {{"chain", "Ethereum"}, {"contract", "c"}, {"tokenId", "1"}}, "Unsupported market chain"},
        {"opensea_nft_events", {{"chain", "polygon"}, {"contract", "c:"}, {"tokenId", "1"}}, "Unsupported market chain"},
        {"opensea_nft_events", {{"chain", "ethereum"}, {"contract", "a:b"}, {"tokenId", "1"}},
         "Invalid NFT contract or token identifier"},
        {"opensea_nft_events", {{"chain", "solana"}, {"contract", "c"}, {"tokenId", std::string(129, '1')}},
         "Invalid NFT contract or token identifier"},
        {"opensea_nft_events", {{"chain", "solana"}, {"contract", "c"}, {"tokenId", ""}},
         "Invalid NFT contract or token identifier"},
    };
    for (const auto& c : cases) {
        auto reply = call(c.command, c.args);
        ASSERT_FALSE(reply) << c.command << " " << c.args.dump();
        EXPECT_EQ(reply.error(), c.error) << c.command << " " << c.args.dump();
    }
    // Together with the missing key this shows the order: arguments, then the key, then the
    // request.
    EXPECT_TRUE(m_fake.requests().empty());
}

// The counterpart to the refusals above, with values at the limits: a slug of 120, 78 digits for
// Ethereum, 20 digits for Solana. Contract letters keep their case in the path.
TEST_F(ZantroOpenSea, AcceptedArgumentsFormTheirPathsAsGiven) {
    save_key();
    const std::string slug_120(120, 'S');
    const std::string upper_contract = "0x" + std::string(20, 'A') + std::string(20, 'f');
    const std::string cursor_4096(4096, '~');
    // A cursor that is null and one left out give the same address, without a next parameter. An
    // empty string is refused instead, as shown above.
    const struct {
        std::string command;
        Json args;
        std::string target;
    } cases[] = {
        {"opensea_collection_stats", {{"slug", slug_120}}, "/api/v2/collections/" + slug_120 + "/stats"},
        {"opensea_ethereum_nft", {{"contract", upper_contract}, {"tokenId", std::string(78, '9')}},
         "/api/v2/chain/ethereum/contract/" + upper_contract + "/nfts/" + std::string(78, '9')},
        {"opensea_solana_nft", {{"contract", kMint}, {"tokenId", std::string(20, '9')}},
         "/api/v2/chain/solana/contract/" + kMint + "/nfts/" + std::string(20, '9')},
        {"opensea_solana_nft", {{"contract", kMint}, {"tokenId", kMint}},
         "/api/v2/chain/solana/contract/" + kMint + "/nfts/" + kMint},
        {"opensea_solana_account_nfts", {{"owner", kMint}, {"cursor", nullptr}},
         "/api/v2/chain/solana/account/" + kMint + "/nfts?limit=50"},
        {"opensea_solana_account_nfts", {{"owner", kMint}},
         "/api/v2/chain/solana/account/" + kMint + "/nfts?limit=50"},
        {"opensea_nft_events", {{"chain", "solana"}, {"contract", "Ab_-9"}, {"tokenId", "x-1"}},
         "/api/v2/events/chain/solana/contract/Ab_-9/nfts/x-1?limit=20"},
    };
    for (const auto& c : cases) {
        // The request list keeps growing across the rows, so each row is measured against the
        // count just before it.
        const auto before = m_fake.requests().size();
        auto reply = call(c.command, c.args);
        ASSERT_TRUE(reply) << c.command << ": " << reply.error();
        const auto requests = m_fake.requests();
        ASSERT_EQ(requests.size(), before + 1);
        EXPECT_EQ(requests.back().target, c.target);
    }

    // The cursor goes through the form serializer; the fake answers its own
    // cursors only, so these two are checked by what was asked for.
    for (const auto& [cursor, encoded] : std::vector<std::pair<std::string, std::string>>{
             {"a b/c~", "a+b%2Fc%7E"}, {"*-._\xc3\xa9", "*-._%C3%A9"}, {cursor_4096, [&] {
                  // Each tilde becomes three characters, so 4096 turn into 12288. The limit
                  // applies to the cursor as given, not to its encoded form.
                  std::string out;
                  for (int i = 0; i < 4096; ++i) out += "%7E";
                  return out;
              }()}}) {
        (void)call("opensea_solana_account_nfts", {{"owner", kMint}, {"cursor", cursor}});
        // The reply is dropped, but a cursor that was refused would still be noticed: the last
        // request would then be an earlier one with another address.
        EXPECT_EQ(m_fake.requests().back().target,
                  "/api/v2/chain/solana/account/" + kMint + "/nfts?limit=50&next=" + encoded);
    }
}

TEST_F(ZantroOpenSea, RepliesPassThroughWhenTheirMemberHasTheRightKind) {
    save_key();
    const std::string nft_path = "/api/v2/chain/ethereum/contract/" + kContract + "/nfts/7";
    auto nft = call("opensea_ethereum_nft", {{"contract", kContract}, {"tokenId", "7"}});
    ASSERT_TRUE(nft) << nft.error();
    // This command returns the nft member on its own; the events below come back as the whole
    // reply.
    EXPECT_EQ(*nft, OpenSeaFake::nft("ethereum", kContract, "7")["nft"]);

    auto events = call("opensea_nft_events", {{"chain", "ethereum"}, {"contract", kContract}, {"tokenId", "7"}});
    ASSERT_TRUE(events) << events.error();
    EXPECT_EQ(*events, OpenSeaFake::events());

    m_fake.set_solana_nfts({{{"identifier", kMint}, {"contract", kMint}, {"collection", "sol-cats"}}});
    auto page = call("opensea_solana_account_nfts", {{"owner", kMint}, {"cursor", nullptr}});
    ASSERT_TRUE(page) << page.error();
    EXPECT_EQ((*page)["nfts"].size(), 1u);

    // Each body is valid JSON with the expected member missing or of the wrong kind, for example
    // an object where a list belongs. Each command has its own sentence for that.
    const struct {
        std::string command;
        Json args;
        std::string path;
        std::string body;
        std::string error;
    } wrong[] = {
        {"opensea_test", Json::object(), "/api/v2/collections", R"({"collections":{}})",
         "Unexpected OpenSea response format"},
        {"opensea_ethereum_nft", {{"contract", kContract}, {"tokenId", "7"}}, nft_path, R"({"nft":null})",
         "No NFT metadata returned"},
        {"opensea_ethereum_nft", {{"contract", kContract}, {"tokenId", "7"}}, nft_path, "[]",
         "No NFT metadata returned"},
        {"opensea_solana_account_nfts", {{"owner", kMint}, {"cursor", nullptr}},
         "/api/v2/chain/solana/account/" + kMint + "/nfts", R"({"next":"x"})",
         "Unexpected OpenSea Solana inventory response"},
        {"opensea_nft_events", {{"chain", "ethereum"}, {"contract", kContract}, {"tokenId", "7"}},
         "/api/v2/events/chain/ethereum/contract/" + kContract + "/nfts/7", R"({"asset_events":"none"})",
         "Unexpected NFT events response"},
    };
    for (const auto& c : wrong) {
        // The path is given without a query, yet the answer also applies to requests that have
        // one, such as the connection test with its chain and limit.
        m_fake.answer(c.path, fakes::json_reply(Json::parse(c.body)));
        auto reply = call(c.command, c.args);
        ASSERT_FALSE(reply) << c.command;
        EXPECT_EQ(reply.error(), c.error);
    }

    // Replaces the wrong answer that the loop left on this path. An empty list is of the right
    // kind, so the connection counts as working even when no collection is listed.
    m_fake.answer("/api/v2/collections", fakes::json_reply({{"collections", Json::array()}}));
    EXPECT_EQ(*call("opensea_test"), Json("OpenSea API connected"));
}

TEST_F(ZantroOpenSea, TheKeyTextIsFoundInNoFileAfterUse) {
    save_key();
    // Both calls use the key, so that anything written to disk along the way is there before the
    // search starts.
    ASSERT_TRUE(call("opensea_test"));
    ASSERT_TRUE(call("opensea_collection_stats", {{"slug", "cats"}}));
    // The search covers the data, config and cache folders and the endpoints file, all of which
    // lie under this root. It finds the key only as plain text; the sealed copy does not match.
    for (const auto& entry : fs::recursive_directory_iterator(m_root)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(bytes.find(kKey), std::string::npos) << entry.path();
    }
}

}  // namespace
}  // namespace zantro::market
