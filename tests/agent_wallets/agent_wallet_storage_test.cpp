// The storage folder, wallet folders and wallet.json on a real file tree, and
// the wallet list command body over planted folders.
#include "app/dispatch_fixture.h"
#include "agent_wallets/agent_wallet_storage.h"
#include "agent_wallets/agent_wallets_commands.h"
#include "agent_wallets_fixture.h"
#include "platform/clock.h"

#include <sys/stat.h>

#include <map>
#include <thread>

namespace zantro::agent_wallets::testing {
namespace {

// In text order these run C, A, B, which the ordering test relies on. C has version digit 1 where
// A and B have 4, so the tests also show that ids of another version are listed.
constexpr const char* kIdA = "11111111-2222-4333-8444-555555555555";
constexpr const char* kIdB = "aaaaaaaa-bbbb-4ccc-9ddd-eeeeeeeeeeee";
constexpr const char* kIdC = "01234567-89ab-1cde-bf01-23456789abcd";

// Keeps the command bodies by name so that a test can call one directly with its own application
// handle. Record decoders are dropped because no test here decodes arguments.
class RecordingRegistry : public app::CommandRegistry {
public:
    void add_body(std::string_view name, app::CommandBody body) override {
        bodies[std::string(name)] = std::move(body);
    }
    void add_record_type(std::string_view, app::RecordDecoder) override {}
    std::map<std::string, app::CommandBody> bodies;
};

class AgentWalletStorage : public AgentWalletsTest {
protected:
    // Registers the commands afresh on each call and runs the list body without arguments. `at`
    // throws if the command name is no longer registered, so a renamed command shows up as a test
    // failure, not as an empty list.
    Result<nlohmann::json> list() {
        RecordingRegistry registry;
        register_agent_wallets_commands(registry);
        return zantro::testing::json_result(registry.bodies.at("zantro_agent_wallets_list")(app::CommandArgs{}, app));
    }
    // Gives success a text of its own, so a table of cases can compare success and failure with
    // one string comparison.
    std::string list_error() {
        auto listed = list();
        return listed ? "(listed)" : listed.error();
    }
    std::string record_text(const char* id, std::uint64_t created_at) {
        return serialize_agent_wallet(sample_wallet(id, created_at));
    }
};

TEST_F(AgentWalletStorage, AnEmptyListCreatesTheStorageFolder) {
    auto listed = list();
    ASSERT_TRUE(listed) << listed.error();
    EXPECT_EQ(*listed, nlohmann::json::array());
    // The fixture creates only the data and config folders, so the storage folder can only have
    // come from the list command.
    EXPECT_TRUE(fs::is_directory(storage));
}

TEST_F(AgentWalletStorage, ListsRecordsOldestFirstAndSkipsWhatIsNoWallet) {
    // The times 300, 100 and 200 call for the order B, C, A. Neither the planting order (A, B, C)
    // nor the order of the folder names (C, A, B) would give that result.
    plant(kIdA, record_text(kIdA, 300));
    plant(kIdB, record_text(kIdB, 100));
    plant(kIdC, record_text(kIdC, 200));
    // Three kinds of entry must be passed over without an error: a folder whose name is no wallet
    // id, a folder with a valid id but no wallet.json, and a plain file.
    fs::create_directories(storage / "runtime" / "node_modules");
    fs::create_directories(storage / "22222222-2222-4222-8222-222222222222");  // a creation that failed early
    write_text(storage / "runner.cjs", "// adapter");
    auto listed = list();
    ASSERT_TRUE(listed) << listed.error();
    ASSERT_EQ(listed->size(), 3u);
    EXPECT_EQ((*listed)[0]["id"], kIdB);
    EXPECT_EQ((*listed)[1]["id"], kIdC);
    EXPECT_EQ((*listed)[2]["id"], kIdA);
    EXPECT_EQ((*listed)[0]["balance"], nullptr);
    EXPECT_EQ((*listed)[0]["notice"], "Setup is incomplete. Use Retry setup to recover this wallet.");
}

TEST_F(AgentWalletStorage, TheListAnswersEachRecordAsItsFileReads) {
    AgentWallet wallet = sample_wallet(kIdA, 5);
    wallet.balance = nlohmann::json{{"sats", 2}, {"confirmed", true}};
    wallet.balance_updated_at = 9;
    plant(kIdA, serialize_agent_wallet(wallet));
    RecordingRegistry registry;
    register_agent_wallets_commands(registry);
    // Calls the body itself instead of list(), because nlohmann::json sorts object keys and would
    // hide a change in their order. Comparing the dumped text shows that each record keeps the key
    // order of its file.
    auto listed = registry.bodies.at("zantro_agent_wallets_list")(app::CommandArgs{}, app);
    ASSERT_TRUE(listed) << listed.error();
    EXPECT_EQ(listed->dump(), "[" + serialize_agent_wallet(wallet) + "]");
}

TEST_F(AgentWalletStorage, ABadWalletFolderFailsTheWholeList) {
    // Trailing spaces are legal after the JSON value, so they bring the record to exactly the size
    // limit without changing its meaning. One space more is then refused for its size alone.
    const std::string padded_ok = [&] {
        std::string text = record_text(kIdA, 1);
        return text + std::string(kMaxWalletRecordBytes - text.size(), ' ');
    }();
    // Planting is held back in a function because the loop empties the storage folder before each
    // case. Inside the lambdas, `plant` is the fixture's method, not this member.
    struct Case {
        const char* what;
        std::function<void()> plant;
        std::string error;  // empty: listed
    } cases[] = {
        {"32,768 bytes", [&] { plant(kIdA, padded_ok); }, ""},
        {"32,769 bytes", [&] { plant(kIdA, padded_ok + " "); }, "Invalid wallet record."},
        {"id unlike its folder", [&] { plant(kIdB, record_text(kIdA, 1)); }, "Invalid wallet record."},
        {"provider and network apart",
         [&] {
             // Each value is valid by itself; only the pair is wrong, since the sample's provider
             // is xverse on bitcoin-mainnet.
             AgentWallet wallet = sample_wallet(kIdA);
             wallet.network = "solana-mainnet";
             plant(kIdA, serialize_agent_wallet(wallet));
         },
         "Invalid wallet record."},
        {"damaged", [&] { plant(kIdA, "{\"id\":"); }, "Cannot decode wallet record; stored vaults are unchanged."},
        {"record a symbolic link",
         [&] {
             // The link leads to a valid record with the right id, so only the link itself can be
             // the reason for the refusal.
             fs::create_directories(storage / kIdA);
             write_text(temp / "elsewhere.json", record_text(kIdA, 1));
             fs::create_symlink(temp / "elsewhere.json", storage / kIdA / "wallet.json");
         },
         "Wallet record is unavailable; stored vaults are unchanged."},
        {"record a FIFO",
         [&] {
             // A blocking open of a FIFO for reading waits for a writer, and none comes here. Code
             // that opened the record without allowing for this would hang the test, not fail it.
             fs::create_directories(storage / kIdA);
             ASSERT_EQ(::mkfifo((storage / kIdA / "wallet.json").c_str(), 0600), 0);
         },
         "Wallet record is unavailable; stored vaults are unchanged."},
        {"folder a symbolic link",
         [&] {
             // The folder is complete and valid before it is moved away and replaced by a link, so
             // the answer depends on the link and not on the contents.
             plant(kIdA, record_text(kIdA, 1));
             fs::rename(storage / kIdA, temp / "moved");
             fs::create_symlink(temp / "moved", storage / kIdA);
         },
         "Invalid wallet directory."},
    };
    for (const auto& c : cases) {
        // Removing the storage tree deletes a link but not its target, so the moved folder needs a
        // removal of its own.
        fs::remove_all(storage);
        fs::remove_all(temp / "moved");
        fs::create_directories(storage);
        c.plant();
        EXPECT_EQ(c.error.empty() ? std::string("(listed)") : c.error, list_error()) << c.what;
    }
}

TEST_F(AgentWalletStorage, TheStorageFolderMustBeAPlainFolder) {
    fs::create_directories(storage.parent_path());
    fs::create_directories(temp / "other");
    // The target is a usable folder, yet the link is refused. A plain file in the same place gives
    // a different sentence, because there the folder can't be created.
    fs::create_directory_symlink(temp / "other", storage);
    EXPECT_EQ(list_error(), "Invalid wallet storage directory.");
    fs::remove(storage);
    write_text(storage, "not a folder");
    EXPECT_EQ(list_error(), "Cannot create wallet storage.");

    ::unsetenv("XDG_DATA_HOME");
    // HOME is copied before it is unset, since the pointer from getenv need not stay valid, and it
    // is put back at the end because SetUp sets only the XDG variables.
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::unsetenv("HOME");
    EXPECT_EQ(list_error(), "Zantro storage is unavailable.");
    ::setenv("HOME", home.c_str(), 1);
}

TEST_F(AgentWalletStorage, WalletIdsAreTakenOnlyInCanonicalForm) {
    fs::create_directories(storage / kIdB);
    fs::create_directories(temp / "junction");
    // A folder reached through a link gets the same answer as a missing one, so the caller can't
    // tell kIdA from kIdC.
    fs::create_directory_symlink(temp / "junction", storage / kIdA);
    // The upper-case, braced, undashed, prefixed and space-led forms all spell kIdB, whose folder
    // exists, so they are refused for their form and not for absence. "../AgentWallets" would lead
    // back to the storage folder itself, which exists too.
    struct Case {
        std::string id;
        std::string answer;
    } cases[] = {
        {kIdB, "found"},
        {"AAAAAAAA-BBBB-4CCC-9DDD-EEEEEEEEEEEE", "Invalid wallet ID."},
        {std::string("{") + kIdB + "}", "Invalid wallet ID."},
        {"aaaaaaaabbbb4ccc9dddeeeeeeeeeeee", "Invalid wallet ID."},
        {std::string("urn:uuid:") + kIdB, "Invalid wallet ID."},
        {std::string(" ") + kIdB, "Invalid wallet ID."},
        {"../AgentWallets", "Invalid wallet ID."},
        {kIdC, "Wallet not found."},
        {kIdA, "Wallet not found."},
    };
    for (const auto& c : cases) {
        auto dir = agent_wallet_dir(storage, c.id);
        EXPECT_EQ(dir ? std::string("found") : dir.error(), c.answer) << c.id;
    }
}

TEST_F(AgentWalletStorage, WritesReplaceTheRecordWholeAndLeaveNoTemporaryFile) {
    const fs::path dir = storage / kIdA;
    fs::create_directories(dir);
    AgentWallet wallet = sample_wallet(kIdA);
    wallet.name = "Kryptoküche 比特币";
    // The first write creates wallet.json and the second replaces it, so both paths must leave
    // just that one name in the folder.
    ASSERT_TRUE(write_agent_wallet_record(dir, wallet));
    wallet.status = "ready";
    ASSERT_TRUE(write_agent_wallet_record(dir, wallet));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"wallet.json"});
    EXPECT_EQ(read_text(dir / "wallet.json"), serialize_agent_wallet(wallet));
    auto read = read_agent_wallet_record(dir);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, wallet);

    // The folder for kIdB was not created, so saving fails before there is anything to install.
    EXPECT_EQ(write_agent_wallet_record(storage / kIdB, wallet).error(), "Cannot save wallet record.");
    fs::remove(dir / "wallet.json");
    // A folder that is not empty can't be replaced by a file, so the new text can be written but
    // not put in place. The count of one below shows that the temporary file is removed after this
    // failure too.
    fs::create_directories(dir / "wallet.json" / "blocker");
    EXPECT_EQ(write_agent_wallet_record(dir, wallet).error(), "Cannot install wallet record.");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(AgentWalletStorage, TheClockBeforeTheEpochReadsZero) {
    // Five seconds before the epoch would wrap to a huge value in an unsigned count, so it must
    // read 0. 7,999 milliseconds read 7, because fractions are cut and not rounded.
    platform::set_clock_source([] { return std::chrono::system_clock::time_point(std::chrono::seconds(-5)); });
    EXPECT_EQ(current_time_seconds(), 0u);
    platform::set_clock_source([] { return std::chrono::system_clock::time_point(std::chrono::milliseconds(7'999)); });
    EXPECT_EQ(current_time_seconds(), 7u);
    // Takes the fixed time out again, so that it doesn't outlast this test.
    platform::set_clock_source({});
}

TEST_F(AgentWalletStorage, AHolderThatFailsPoisonsTheServiceLock) {
    // In a child process: the lock is process-wide.
    EXPECT_EXIT(
        {
            try {
                // The exception destroys the guard while the stack unwinds, and that is what marks
                // the lock as failed. The next list in the same process must then report an error.
                // The exit code carries the result to the parent, and _Exit skips the normal
                // shutdown work.
                auto guard = wallet_service_lock();
                throw std::runtime_error("failed inside");
            } catch (...) {
            }
            std::_Exit(list_error() == "Wallet service unavailable." ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(AgentWalletStorage, AListWaitsForTheHolderOfTheServiceLock) {
    auto guard = wallet_service_lock();
    // Checked before the thread starts, since returning early with a running std::thread in scope
    // would end the whole process.
    ASSERT_TRUE(guard);
    std::atomic<bool> done{false};
    std::thread lister([&] {
        (void)list();
        done = true;
    });
    // The pause gives the other thread time to reach the lock; a list that didn't wait would
    // normally be finished by then.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(done);
    { auto released = std::move(*guard); }
    // The guard has just been moved into an inner scope and destroyed there, which frees the lock.
    // Joining before that would deadlock, with the lister waiting for the lock and this thread for
    // the lister.
    lister.join();
    EXPECT_TRUE(done);
}

}  // namespace
}  // namespace zantro::agent_wallets::testing
