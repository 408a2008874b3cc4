// sign_with_agent_wallet through the real embedded script under Node.js 22 and
// the stand-in wallet CLI: who may sign, what the script file holds, and what
// reaches the caller. The script's own checks are tested in
// signer/agent_signer.test.mjs.
#include "agent_wallets/agent_inscribe_signer.h"
#include "common/endpoints.h"
#include "agent_wallets/agent_wallet_storage.h"
#include "agent_wallets/xverse_wallet_operations.h"
#include "platform/uuid.h"
#include "xverse_wallets_fixture.h"

namespace zantro::agent_wallets::testing {
namespace {

using nlohmann::json;

// Takes a result of any value type. A success becomes "(success)", which equals none of the
// expected sentences, so an unexpected success fails the comparison with a readable text.
std::string signer_error_of(const auto& result) { return result ? std::string("(success)") : result.error(); }

// Adds an endpoint override to the wallet fixture, pointing the explorer at a loopback address.
// This gives the tests a known value to look for in the generated script.
class AgentInscribeSigner : public XverseWalletsTest {
protected:
    void SetUp() override {
        XverseWalletsTest::SetUp();
        // The trailing slash is deliberate input: the connect test expects the script to hold the
        // address without it.
        write_text(temp / "endpoints.json", json{{"bitcoin-explorer", "http://127.0.0.1:9/"}}.dump());
        zantro::endpoints::allow_override_file(true);
        ::setenv("ZANTRO_ENDPOINTS_FILE", (temp / "endpoints.json").c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("ZANTRO_ENDPOINTS_FILE");
        // The variable is cleared before the base cleans up, the reverse of the order in SetUp, so
        // later tests in this process do not inherit the path.
        XverseWalletsTest::TearDown();
    }
    // A function that returns a value cannot use ASSERT, so a failed creation is recorded by
    // EXPECT and the test goes on with an empty wallet.
    AgentWallet ready_wallet() {
        auto wallet = create_agent_wallet(app, "Payer");
        EXPECT_TRUE(wallet) << signer_error_of(wallet);
        return wallet ? *wallet : AgentWallet{};
    }
    fs::path script() const { return storage / "agent-inscribe-runner.cjs"; }
};

TEST_F(AgentInscribeSigner, ConnectAnswersTheDerivedAccountAndWritesTheScript) {
    const AgentWallet wallet = ready_wallet();
    // An old file is planted first, so the comparison further down also proves that the signer
    // overwrites an existing script.
    write_text(script(), "stale");
    auto answer = sign_with_agent_wallet(app, wallet.id, "connect");
    ASSERT_TRUE(answer) << signer_error_of(answer);
    // Compares the whole object, so an extra or missing field fails as well as a changed address
    // or key.
    EXPECT_EQ(*answer, json({{"paymentAddress", "bc1qcr8te4kr609gcawutmrza0j4xv80jy8z306fyu"},
                             {"paymentPublicKey", "0330d54fd0dd420a6e5f8d3624f5f3482cae350f79d5f0753bf5beef9c2d91af3c"},
                             {"ordinalsAddress", "bc1p5cyxnuxmeuwuvkwfem96lqzszd02n6xdcjrs20cac6yqjjwudpxqkedrcr"}}));
    const std::string text = read_text(script());
    EXPECT_EQ(text, agent_inscribe_runner_script("http://127.0.0.1:9"));
    EXPECT_NE(text.find("\"http://127.0.0.1:9\""), std::string::npos);
    EXPECT_EQ(text.find("@@ZANTRO_BITCOIN_EXPLORER@@"), std::string::npos);
    // The unlock: one export, the password in the child's environment only.
    const auto words = calls(wallet.id);
    // Looks only at the last call, which keeps the calls made while the wallet was created out of
    // the result.
    EXPECT_EQ(words.back(), "wallet export");
    // Searches the wallet's entire call log, so the calls from its creation are covered too.
    EXPECT_EQ(read_text(storage / wallet.id / "vault" / "calls.jsonl").find("\"passwordOnCommandLine\":true"),
              std::string::npos);
}

TEST_F(AgentInscribeSigner, OnlyAReadyXverseWalletStartsAChild) {
    const AgentWallet wallet = ready_wallet();
    // Counted after the wallet exists, so that calls made during its creation do not disturb the
    // comparison at the end.
    const std::size_t before = calls(wallet.id).size();
    EXPECT_EQ(signer_error_of(sign_with_agent_wallet(app, wallet.id, "export")), "Unsupported inscription wallet operation.");

    AgentWallet unfinished = wallet;
    unfinished.status = "initializing";
    // The changed status has to reach the disk, because sign_with_agent_wallet receives only the
    // id and not this object.
    ASSERT_TRUE(write_agent_wallet_record(storage / wallet.id, unfinished));
    EXPECT_EQ(signer_error_of(sign_with_agent_wallet(app, wallet.id, "connect")),
              "Select a ready Xverse AI Wallet on Bitcoin mainnet.");

    const std::string phantom = platform::new_uuid_v4();
    AgentWallet other = sample_wallet(phantom);
    other.provider = "phantom";
    other.network = "solana-mainnet";
    // With the status set to ready, the refusal below must come from the provider or the network.
    other.status = "ready";
    fs::create_directories(storage / phantom);
    ASSERT_TRUE(write_agent_wallet_record(storage / phantom, other));
    EXPECT_EQ(signer_error_of(sign_with_agent_wallet(app, phantom, "sign", json{{"build", json::object()}, {"maxTotalSats", 1}})),
              "Select a ready Xverse AI Wallet on Bitcoin mainnet.");
    EXPECT_EQ(signer_error_of(sign_with_agent_wallet(app, "not-a-uuid", "connect")), "Invalid wallet ID.");
    // Two traces of a started child are ruled out for the refusals above: a further CLI call for
    // this wallet and a script file.
    EXPECT_EQ(calls(wallet.id).size(), before);
    EXPECT_FALSE(fs::exists(script()));
}

// Three different causes must reach the caller as the same text, so the answer does not reveal
// which one it was. The last case stops before the script and therefore keeps its own sentence.
TEST_F(AgentInscribeSigner, EveryRefusalInsideTheScriptIsTheOneSentence) {
    const AgentWallet wallet = ready_wallet();
    // Another wallet's vault derives other addresses.
    steer({{"wallet export",
            {{"answer", {{"mnemonic", "legal winner thank year wave sausage worth useful legal winner thank yellow"}}}}}});
    EXPECT_EQ(signer_error_of(sign_with_agent_wallet(app, wallet.id, "connect")), kAgentInscriptionFailed);
    // A build that fails its first check.
    steer(json::object());
    // The empty steering above drops the foreign mnemonic of the previous case, so the refusal
    // stems from the request, which has a limit but no build.
    EXPECT_EQ(signer_error_of(sign_with_agent_wallet(app, wallet.id, "sign", json{{"maxTotalSats", 10}})),
              kAgentInscriptionFailed);
    // The CLI failing to unlock.
    steer({{"wallet export", {{"exit", 1}}}});
    EXPECT_EQ(signer_error_of(sign_with_agent_wallet(app, wallet.id, "connect")), kAgentInscriptionFailed);

    // Without the unlock data nothing runs.
    steer(json::object());
    // The steering was reset first, which leaves the missing file as the only thing wrong with
    // this wallet.
    fs::remove(storage / wallet.id / "secret.dpapi");
    EXPECT_EQ(signer_error_of(sign_with_agent_wallet(app, wallet.id, "connect")), "Wallet unlock data is unavailable.");
}

}  // namespace
}  // namespace zantro::agent_wallets::testing
