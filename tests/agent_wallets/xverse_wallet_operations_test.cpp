// Create, refresh (with Retry setup) and backup of Xverse agent wallets against
// the stand-in wallet CLI, run for real through runner.cjs under Node.js 22.
#include "app/dispatch_fixture.h"
#include "agent_wallets/agent_wallet_storage.h"
#include "agent_wallets/agent_wallets_commands.h"
#include "agent_wallets/xverse_wallet_operations.h"
#include "app/command_registry.h"
#include "platform/uuid.h"
#include "xverse_wallets_fixture.h"

#include <atomic>
#include <map>
#include <thread>

namespace zantro::agent_wallets::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Collects the command bodies so that a test can call one by name, with no dispatcher between.
// Record types are ignored because the answers are compared as JSON.
class Registry : public app::CommandRegistry {
public:
    void add_body(std::string_view name, app::CommandBody body) override { bodies[std::string(name)] = std::move(body); }
    void add_record_type(std::string_view, app::RecordDecoder) override {}
    // Builds the arguments from at most one key and value, runs the body and turns its answer into
    // JSON. Each test call passes `app`, as the body receives it by reference. An unregistered
    // name throws from at(), which fails the test.
    Result<json> call(const std::string& name, const char* key = nullptr, std::string value = {}, const AppHandle* app = nullptr) {
        app::CommandArgs args;
        if (key) args.add(key, std::move(value));
        return zantro::testing::json_result(bodies.at(name)(args, *app));
    }
    std::map<std::string, app::CommandBody> bodies;
};

// Lets one comparison cover both outcomes: an unexpected success reads "(success)" and so cannot
// equal an error sentence.
std::string error_of(const auto& result) { return result ? std::string("(success)") : result.error(); }

// Adds helpers to the shared fixture, whose steer sets how the fake CLI answers each action and
// whose calls lists the command words it was run with for one wallet.
class XverseWallets : public XverseWalletsTest {
protected:
    // A failure is recorded and an empty wallet returned, since a function with a result cannot
    // use ASSERT; the checks that follow in the test then fail too.
    AgentWallet create(std::string_view name = "Vault") {
        auto wallet = create_agent_wallet(app, name);
        EXPECT_TRUE(wallet) << error_of(wallet);
        return wallet ? *wallet : AgentWallet{};
    }
    // Reads the record afresh from its folder, so tests can compare what was returned with what
    // was really saved.
    AgentWallet on_disk(const std::string& id) {
        auto record = read_agent_wallet_record(storage / id);
        EXPECT_TRUE(record) << error_of(record);
        return record ? *record : AgentWallet{};
    }
    // Wallet folders under the storage folder (everything but the runtime
    // and the adapter script).
    std::size_t wallet_folders() const {
        std::size_t count = 0;
        for (const auto& entry : fs::directory_iterator(storage)) {
            // The script is a file and drops out by the folder test; "runtime" is the one folder
            // that is not a wallet.
            if (entry.is_directory() && entry.path().filename() != "runtime") ++count;
        }
        return count;
    }
};

TEST(XverseWalletName, IsTrimmedAndLimitedTo80ScalarValuesWithoutControls) {
    std::string emoji80;
    // Each emoji takes 4 bytes in UTF-8, so 80 of them are 320 bytes. That this name is accepted
    // shows the limit counts characters, not bytes.
    for (int i = 0; i < 80; ++i) emoji80 += "\xF0\x9F\x98\x80";
    const std::string letters80(80, 'a');
    // Trimming comes before counting: 80 letters with two blanks on either side are 84 characters
    // but pass. It also removes a tab or Unicode space at the ends, while a control character
    // inside the name refuses it, U+0085 included. A name of blanks is empty after trimming and is
    // refused like the empty one.
    struct Case {
        std::string name;
        std::optional<std::string> stored;
    } cases[] = {
        {"  Vault \t", "Vault"},
        {"\xC2\xA0\xE3\x80\x80Ærø vault\xE2\x80\xA8", "Ærø vault"},  // no-break space, ideographic space, U+2028
        {letters80, letters80},
        {"  " + letters80 + "  ", letters80},
        {emoji80, emoji80},
        {letters80 + "a", std::nullopt},
        {emoji80 + "\xF0\x9F\x98\x80", std::nullopt},
        {"my\twallet", std::nullopt},
        {"my\nwallet", std::nullopt},
        {"my\x7fwallet", std::nullopt},
        {"my\xC2\x85wallet", std::nullopt},  // U+0085 inside
        {"   ", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        auto stored = checked_wallet_name(c.name);
        if (c.stored) {
            // On an unexpected failure the error text takes the place of the name, so the message
            // shows why the name was refused.
            EXPECT_EQ(stored ? *stored : stored.error(), *c.stored) << c.name;
        } else {
            EXPECT_EQ(error_of(stored), "Enter a wallet name of at most 80 characters.") << c.name;
        }
    }
}

TEST(XverseWalletAddress, ReadsOneAddressMember) {
    // With the 4-character prefix this makes 90 bytes, the longest accepted address; one more q
    // makes 91 and is refused.
    const std::string long_tail(86, 'q');
    // Two sentences tell the failures apart. "Unavailable" means there was no string to read: the
    // member is absent, is a number, or the answer is not an object. "Invalid" means a string was
    // there but has the wrong form: another or upper-case prefix, a character such as the hyphen,
    // or too many bytes. The bare prefix is the shortest one accepted.
    struct Case {
        json answer;
        std::string outcome;
    } cases[] = {
        {{{"native", "bc1qabc0"}}, "bc1qabc0"},
        {{{"native", "bc1q"}}, "bc1q"},
        {{{"native", "bc1q" + long_tail}}, "bc1q" + long_tail},  // 90 bytes
        {{{"native", "bc1q" + long_tail + "q"}}, "Invalid wallet address response."},
        {{{"native", "BC1QABC0"}}, "Invalid wallet address response."},
        {{{"native", "bc1pabc0"}}, "Invalid wallet address response."},
        {{{"native", "bc1qab-c"}}, "Invalid wallet address response."},
        {{{"native", "bc1"}}, "Invalid wallet address response."},
        {{{"native", 5}}, "Wallet address is unavailable."},
        {{{"taproot", "bc1qabc0"}}, "Wallet address is unavailable."},
        {json::array({"bc1qabc0"}), "Wallet address is unavailable."},
    };
    for (const auto& c : cases) {
        // The member name and the prefix are given by the caller, so one function serves both
        // kinds of address.
        auto address = read_wallet_address_field(c.answer, "native", "bc1q");
        EXPECT_EQ(address ? *address : address.error(), c.outcome) << c.answer.dump();
    }
}

TEST_F(XverseWallets, CreateRunsTwoActionsAndSavesAReadyRecord) {
    const AgentWallet wallet = create("  Treasury  ");
    // The id also names the wallet's folder, so its form matters beyond the record.
    EXPECT_TRUE(platform::is_canonical_uuid(wallet.id));
    EXPECT_EQ(wallet.name, "Treasury");
    EXPECT_EQ(wallet.provider, "xverse");
    EXPECT_EQ(wallet.network, "bitcoin-mainnet");
    EXPECT_EQ(wallet.status, "ready");
    EXPECT_EQ(wallet.payment_address, "bc1qcr8te4kr609gcawutmrza0j4xv80jy8z306fyu");
    EXPECT_EQ(wallet.ordinals_address, "bc1p5cyxnuxmeuwuvkwfem96lqzszd02n6xdcjrs20cac6yqjjwudpxqkedrcr");
    // A new wallet has not asked for its balance: both fields stay unset, which is different from
    // a balance of zero.
    EXPECT_EQ(wallet.balance, std::nullopt);
    EXPECT_EQ(wallet.balance_updated_at, std::nullopt);
    EXPECT_EQ(wallet.notice, kNoticeReady);
    // A lower bound in Unix seconds that catches a creation time left at zero.
    EXPECT_GT(wallet.created_at, 1'700'000'000u);
    // The caller must get exactly what was saved, or the window and the next start would show
    // different wallets.
    EXPECT_EQ(on_disk(wallet.id), wallet);
    // Creation runs these two actions in this order; the addresses can be read only once the vault
    // exists. The balance is left to refresh.
    EXPECT_EQ(calls(wallet.id), (std::vector<std::string>{"wallet create", "bitcoin receive"}));
    EXPECT_TRUE(fs::is_regular_file(storage / wallet.id / "secret.dpapi"));
    for (const auto& line : {read_text(storage / wallet.id / "vault" / "calls.jsonl")}) {
        EXPECT_EQ(line.find("\"passwordOnCommandLine\":true"), std::string::npos);
    }
}

TEST_F(XverseWallets, ABadNameStartsNothing) {
    // The first name has a control character inside, the second is empty once trimmed.
    for (const char* name : {"a\tb", "   "}) {
        EXPECT_EQ(error_of(create_agent_wallet(app, name)), "Enter a wallet name of at most 80 characters.");
    }
    EXPECT_FALSE(fs::exists(storage / "runner.cjs"));  // the runtime was not even prepared
    // The name is checked before any folder is made, so a refused name leaves no wallet to clean
    // up.
    EXPECT_EQ(wallet_folders(), 0u);
}

TEST_F(XverseWallets, AFailedCreateStaysInitializingAndRetrySetupRecoversIt) {
    // The create action overruns its deadline: the clock jumps once it runs.
    const fs::path started = temp / "create-started";
    // The CLI writes `startedFile` when the action begins and then sleeps for 20 seconds, far
    // longer than the test wants to wait.
    steer({{"wallet create", {{"sleepMs", 20000}, {"startedFile", started.string()}}}});
    // The clock jumps only once that file exists, so preparing the runtime keeps its normal time
    // and the timeout falls inside the create action.
    const OperationClock clock = [&] {
        return std::chrono::steady_clock::now() + (fs::exists(started) ? 300s : 0s);
    };
    auto failed = create_agent_wallet(app, "Slow", clock);
    EXPECT_EQ(error_of(failed),
              "Xverse create: Wallet operation timed out. Existing wallet data was kept; use Retry setup instead of "
              "creating another wallet.");
    auto listed = list_agent_wallets_task(app);
    // The failed wallet is still listed: its record was saved before the CLI ran, and without it
    // there would be nothing to retry.
    ASSERT_TRUE(listed && listed->size() == 1);
    const AgentWallet stuck = listed->front();
    EXPECT_EQ(stuck.status, "initializing");
    EXPECT_EQ(stuck.notice, kNoticeSetupIncomplete);
    // Addresses are filled in by the second action, which was not reached.
    EXPECT_EQ(stuck.payment_address, std::nullopt);

    // The vault never came into being: Retry setup creates it.
    steer(json::object());
    // The empty steering object set above returns the CLI to its normal answers.
    auto recovered = refresh_agent_wallet(app, stuck.id);
    ASSERT_TRUE(recovered) << error_of(recovered);
    // The first entry is the attempt that timed out. The retry asks for the status, hears that no
    // vault exists, creates it, reads the addresses and ends with the balance.
    EXPECT_EQ(calls(stuck.id), (std::vector<std::string>{"wallet create", "wallet status", "wallet create",
                                                         "bitcoin receive", "bitcoin balance"}));
    EXPECT_EQ(recovered->status, "ready");
    EXPECT_EQ(recovered->notice, kNoticeBalanceUpdated);
    // A retry completes the same wallet, so its id and creation time stay as they were.
    EXPECT_EQ(recovered->created_at, stuck.created_at);
    EXPECT_EQ(recovered->balance, json::parse(R"({"native":{"confirmed":1234,"unconfirmed":0},"taproot":{"confirmed":0,"unconfirmed":0}})"));
    EXPECT_EQ(on_disk(stuck.id), *recovered);

    // A ready wallet's refresh runs only the balance.
    ASSERT_TRUE(refresh_agent_wallet(app, stuck.id));
    // Five calls were recorded above and this refresh adds one. A ready wallet skips the status,
    // create and address steps.
    EXPECT_EQ(calls(stuck.id).size(), 6u);
}

TEST_F(XverseWallets, RetrySetupSkipsCreateWhenTheVaultExists) {
    // create writes the vault but fails; then the addresses are refused.
    steer({{"wallet create", {{"exit", 1}, {"stderr", "boom"}}}});
    // The exit code belongs to the action, so the sentence names the create step and ends with its
    // suffix.
    EXPECT_EQ(error_of(create_agent_wallet(app, "Half")), "Xverse create: Wallet support failed. Retry setup; existing wallet data was kept. (exit 1)");
    // The failed call returned no wallet, so the id is taken from the list.
    const std::string id = list_agent_wallets_task(app)->front().id;

    // The taproot address is absent, so the answer cannot be used although the native one is fine.
    steer({{"addresses", {{"native", "bc1qgood0"}}}});
    EXPECT_EQ(error_of(refresh_agent_wallet(app, id)), "Wallet address is unavailable.");
    // Now both are present, but the native one is in upper case and does not match its prefix.
    steer({{"addresses", {{"native", "BC1QGOOD0"}, {"taproot", "bc1pgood0"}}}});
    EXPECT_EQ(error_of(refresh_agent_wallet(app, id)), "Invalid wallet address response.");
    // Neither failed retry may save a partial result: the wallet stays unfinished and can be
    // retried again.
    EXPECT_EQ(on_disk(id).status, "initializing");

    steer({{"addresses", {{"native", "bc1qgood0"}, {"taproot", "bc1pgood0"}}}});
    auto recovered = refresh_agent_wallet(app, id);
    ASSERT_TRUE(recovered) << error_of(recovered);
    EXPECT_EQ(recovered->payment_address, "bc1qgood0");
    EXPECT_EQ(recovered->ordinals_address, "bc1pgood0");
    const auto words = calls(id);
    // Three retries followed the first attempt, yet create ran once: after the first failure the
    // status action reports an existing vault, and creating again could endanger it.
    EXPECT_EQ(std::count(words.begin(), words.end(), "wallet create"), 1);
    // The last three calls are those of the successful retry, which goes from the status straight
    // to the addresses.
    EXPECT_EQ(std::vector<std::string>(words.end() - 3, words.end()),
              (std::vector<std::string>{"wallet status", "bitcoin receive", "bitcoin balance"}));
}

TEST_F(XverseWallets, BalancesAreExactSigned64BitIntegers) {
    const AgentWallet wallet = create();
    // As raw text: the stand-in's own JSON numbers could not carry 2^63 - 1.
    steer({{"bitcoin balance",
            {{"raw", R"({"native":{"confirmed":9223372036854775807,"unconfirmed":-5,"pending":3},
                         "taproot":{"confirmed":0,"unconfirmed":7},"fiat":"12.00"})"}}}});
    // The answer carries 2^63 - 1, the largest signed 64-bit value, and a negative amount, and
    // both have to survive without rounding. The extra members "pending" and "fiat" are accepted
    // but not kept.
    auto refreshed = refresh_agent_wallet(app, wallet.id);
    ASSERT_TRUE(refreshed) << error_of(refreshed);
    const AgentWallet good = on_disk(wallet.id);
    // Compares positions in the saved text: the expected balance must begin where the "balance"
    // member does, so it has to match digit for digit and without the extra members.
    EXPECT_EQ(serialize_agent_wallet(good).find(
                  R"("balance":{"native":{"confirmed":9223372036854775807,"unconfirmed":-5},"taproot":{"confirmed":0,"unconfirmed":7}})"),
              serialize_agent_wallet(good).find("\"balance\""));
    EXPECT_EQ(good, *refreshed);

    // In order: 2^63, one above the largest value; a fraction; a number in quotes; an absent
    // taproot amount; 1e3, which is whole but written as a floating-point number; and an array in
    // place of the object.
    for (const char* bad : {R"({"native":{"confirmed":9223372036854775808,"unconfirmed":0},"taproot":{"confirmed":0,"unconfirmed":0}})",
                            R"({"native":{"confirmed":1.5,"unconfirmed":0},"taproot":{"confirmed":0,"unconfirmed":0}})",
                            R"({"native":{"confirmed":"12","unconfirmed":0},"taproot":{"confirmed":0,"unconfirmed":0}})",
                            R"({"native":{"confirmed":1,"unconfirmed":0},"taproot":{"confirmed":0}})",
                            R"({"native":{"confirmed":1e3,"unconfirmed":0},"taproot":{"confirmed":0,"unconfirmed":0}})",
                            R"([1,2])"}) {
        steer({{"bitcoin balance", {{"raw", bad}}}});
        // The action itself succeeded here, so a wrong amount is an error to the caller and is not
        // covered up by the cached balance.
        EXPECT_EQ(error_of(refresh_agent_wallet(app, wallet.id)), "Invalid wallet balance response.") << bad;
        // A refused answer must not touch the saved record, neither the amounts nor the notice.
        EXPECT_EQ(on_disk(wallet.id), good) << bad;
    }
    // An answer that is not JSON is a failed action: the cached amounts stay.
    steer({{"bitcoin balance", {{"raw", "not json"}}}});
    // Unlike the cases above, this refresh succeeds: the earlier amounts are returned with a
    // notice saying that they are cached.
    auto cached = refresh_agent_wallet(app, wallet.id);
    ASSERT_TRUE(cached) << error_of(cached);
    EXPECT_EQ(cached->notice, kNoticeBalanceCached);
    EXPECT_EQ(cached->balance, good.balance);
}

TEST_F(XverseWallets, AFailedBalanceKeepsTheCachedAmounts) {
    const AgentWallet wallet = create();
    // A first good refresh fills the cache; without it there would be no amounts to keep.
    ASSERT_TRUE(refresh_agent_wallet(app, wallet.id));
    const AgentWallet before = on_disk(wallet.id);
    ASSERT_TRUE(before.balance && before.balance_updated_at);

    // Checks one failed refresh: the call still succeeds, the notice says cached, the amounts and
    // their time are those from `before`, and the saved record agrees with the answer. The old
    // time matters, as a new one would make stale amounts look fresh.
    const auto expect_cached = [&](const char* why) {
        auto refreshed = refresh_agent_wallet(app, wallet.id);
        ASSERT_TRUE(refreshed) << why << ": " << error_of(refreshed);
        EXPECT_EQ(refreshed->notice, kNoticeBalanceCached) << why;
        EXPECT_EQ(refreshed->balance, before.balance) << why;
        EXPECT_EQ(refreshed->balance_updated_at, before.balance_updated_at) << why;
        EXPECT_EQ(on_disk(wallet.id), *refreshed) << why;
    };
    steer({{"bitcoin balance", {{"exit", 3}}}});
    expect_cached("exit 3");
    {
        // A slow balance: the deadline passes as soon as the action runs.
        const fs::path started = temp / "balance-started";
        steer({{"bitcoin balance", {{"sleepMs", 20000}, {"startedFile", started.string()}}}});
        // The jump waits for the file written by the balance action, so the deadline runs out
        // there and not while the runtime is being prepared.
        const OperationClock clock = [&] {
            return std::chrono::steady_clock::now() + (fs::exists(started) ? 300s : 0s);
        };
        auto refreshed = refresh_agent_wallet(app, wallet.id, clock);
        ASSERT_TRUE(refreshed) << error_of(refreshed);
        EXPECT_EQ(refreshed->notice, kNoticeBalanceCached);
    }
    // Without its unlock data a ready wallet still answers with the cache...
    steer(json::object());
    // Moved out of the wallet folder and not put back, because the last check below also needs it
    // to be absent.
    fs::rename(storage / wallet.id / "secret.dpapi", temp / "secret.dpapi");
    expect_cached("no secret");
    // ...while an unfinished one cannot be recovered.
    AgentWallet unfinished = on_disk(wallet.id);
    // The same wallet with just its status changed. Recovery has to unlock the vault, and there is
    // no cached result to fall back on, so the error reaches the caller.
    unfinished.status = "initializing";
    ASSERT_TRUE(write_agent_wallet_record(storage / wallet.id, unfinished));
    EXPECT_EQ(error_of(refresh_agent_wallet(app, wallet.id)), "Wallet unlock data is unavailable.");
}

TEST_F(XverseWallets, BackupAnswersThePhraseByteForByte) {
    const AgentWallet wallet = create();
    // Twelve words, separated by a tab and an ideographic space as well as blanks, with blanks and
    // a line end around them. The words are counted for the check, but the phrase is returned
    // untrimmed.
    const std::string spaced =
        "  legal winner\tthank year wave sausage worth useful legal winner thank\xE3\x80\x80yellow \n";
    steer({{"wallet export", {{"answer", {{"mnemonic", spaced}}}}}});
    EXPECT_EQ(backup_agent_wallet(app, wallet.id).value(), spaced);

    std::string long_words;
    // Each round adds 21 letters and one blank, 22 bytes.
    for (int i = 0; i < 24; ++i) long_words += std::string(21, 'w') + " ";  // 528 bytes
    // A string of the wrong shape is "invalid": 13 words, 11 words, too many bytes or empty.
    // Without a string under "mnemonic" the phrase is "unavailable", whether the member is a
    // number, has another name or the answer is an array.
    struct Case {
        json answer;
        const char* error;
    } cases[] = {
        {{{"mnemonic", "a b c d e f g h i j k l m"}}, "Invalid recovery phrase response."},
        {{{"mnemonic", "a b c d e f g h i j k"}}, "Invalid recovery phrase response."},
        {{{"mnemonic", long_words}}, "Invalid recovery phrase response."},
        {{{"mnemonic", ""}}, "Invalid recovery phrase response."},
        {{{"mnemonic", 12}}, "Recovery phrase unavailable."},
        {{{"phrase", "a b c d e f g h i j k l"}}, "Recovery phrase unavailable."},
        {json::array(), "Recovery phrase unavailable."},
    };
    for (const auto& c : cases) {
        steer({{"wallet export", {{"answer", c.answer}}}});
        EXPECT_EQ(error_of(backup_agent_wallet(app, wallet.id)), c.error) << c.answer.dump();
    }
    steer({{"wallet export", {{"exit", 1}}}});
    // A failed action is reported differently from a bad answer: it names the backup step and
    // carries the exit code.
    EXPECT_EQ(error_of(backup_agent_wallet(app, wallet.id)), "Xverse backup: Wallet support failed. Retry setup; existing wallet data was kept. (exit 1)");
}

TEST_F(XverseWallets, OtherProvidersAndBadIdsStartNoChild) {
    // The record is written by hand, as this test needs a wallet of another provider without
    // running that provider's setup.
    const std::string metamask = platform::new_uuid_v4();
    AgentWallet record = sample_wallet(metamask);
    record.provider = "metamask";
    record.network = "ethereum-mainnet";
    fs::create_directories(storage / metamask);
    ASSERT_TRUE(write_agent_wallet_record(storage / metamask, record));
    EXPECT_EQ(error_of(backup_agent_wallet(app, metamask)), "Recovery for this wallet is managed by its provider.");
    // The provider is checked before the runtime is prepared, so the refusal costs no install and
    // starts no process.
    EXPECT_FALSE(fs::exists(storage / "runner.cjs"));

    // A real wallet is needed so that the altered ids below are near misses of one that exists.
    const AgentWallet wallet = create();
    std::string upper = wallet.id;
    // toupper needs a value in the range of unsigned char, hence the inner cast.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The id becomes part of a path, so only the canonical lower-case form passes; "../runtime"
    // would otherwise lead out of the wallet's place. The last id has the right form but no
    // wallet, which gives the other sentence.
    const std::pair<std::string, std::string> cases[] = {
        {upper, "Invalid wallet ID."},
        {"{" + wallet.id + "}", "Invalid wallet ID."},
        {" " + wallet.id, "Invalid wallet ID."},
        {"../runtime", "Invalid wallet ID."},
        {platform::new_uuid_v4(), "Wallet not found."},
    };
    for (const auto& [id, expected] : cases) {
        EXPECT_EQ(error_of(refresh_agent_wallet(app, id)), expected) << id;
        EXPECT_EQ(error_of(backup_agent_wallet(app, id)), expected) << id;
    }
    // The two calls are those of create; none of the refused ids reached the CLI.
    EXPECT_EQ(calls(wallet.id).size(), 2u);
}

TEST_F(XverseWallets, AListWaitsBehindARunningRefresh) {
    const AgentWallet wallet = create();
    const fs::path started = temp / "balance-started";
    // The 1.5 second sleep keeps the refresh busy long enough for the list to start in the middle
    // of it.
    steer({{"bitcoin balance", {{"sleepMs", 1500}, {"startedFile", started.string()}}}});
    std::thread refresher([&] { EXPECT_TRUE(refresh_agent_wallet(app, wallet.id)); });
    // Waits until the action is really running, checking every 5 ms for about 30 seconds at most.
    // Listing sooner could win the race for the lock and see the old record.
    for (int i = 0; i < 6000 && !fs::exists(started); ++i) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(fs::exists(started));
    // Started while the refresh sleeps inside the runtime: the list can only
    // see the refreshed record if it waited for the refresh to finish.
    auto listed = list_agent_wallets_task(app);
    refresher.join();
    ASSERT_TRUE(listed && listed->size() == 1);
    // This notice is saved at the end of the refresh. Had the list not waited, it would show the
    // ready notice from create.
    EXPECT_EQ(listed->front().notice, kNoticeBalanceUpdated);
}

TEST_F(XverseWallets, CommandsAnswerRecordsAndTheServiceFailureSentence) {
    Registry registry;
    register_agent_wallets_commands(registry);
    // The blanks show that the command applies the same trimming as the direct call.
    auto created = registry.call("zantro_agent_wallet_create", "name", " Cmd ", &app);
    ASSERT_TRUE(created) << error_of(created);
    EXPECT_EQ((*created)["name"], "Cmd");
    EXPECT_EQ((*created)["status"], "ready");
    const std::string id = (*created)["id"];
    auto refreshed = registry.call("zantro_agent_wallet_refresh", "id", id, &app);
    ASSERT_TRUE(refreshed) << error_of(refreshed);
    EXPECT_EQ((*refreshed)["balance"]["native"]["confirmed"], 1234);
    // The command must answer the saved record in its usual JSON form, with nothing added or left
    // out.
    EXPECT_EQ(*refreshed, json(agent_wallet_to_json(on_disk(id))));
    steer({{"wallet export", {{"answer", {{"mnemonic", "a b c d e f g h i j k l"}}}}}});
    // The phrase comes back as a bare JSON string, not inside an object.
    EXPECT_EQ(registry.call("zantro_agent_wallet_backup", "id", id, &app).value(), json("a b c d e f g h i j k l"));

    // A task that ends by an exception answers the fixed sentence and leaves
    // the lock poisoned (in a child process: the lock is process-wide).
    EXPECT_EXIT(
        {
            const std::string phantom = platform::new_uuid_v4();
            AgentWallet record = sample_wallet(phantom);
            record.provider = "phantom";
            record.network = "solana-mainnet";
            fs::create_directories(storage / phantom);
            (void)write_agent_wallet_record(storage / phantom, record);
            set_provider_balance_refresh("phantom", [](const fs::path&, const fs::path&, AgentWallet) -> Result<AgentWallet> {
                // Leaves the task while the lock is held. The command then answers the fixed
                // sentence instead of "runtime failed", and the list command, which throws nothing
                // itself, gets the same sentence from the poisoned lock. The child exits with 0
                // only if both hold, and does so through _Exit, which skips destructors.
                throw std::runtime_error("runtime failed");
            });
            auto failed = registry.call("zantro_agent_wallet_refresh", "id", phantom, &app);
            const bool sentence = !failed && failed.error() == "Wallet service unavailable.";
            auto after = registry.call("zantro_agent_wallets_list", nullptr, {}, &app);
            const bool poisoned = !after && after.error() == "Wallet service unavailable.";
            std::_Exit(sentence && poisoned ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zantro::agent_wallets::testing
