// AI Wallet inscription job records against a real recovery folder and the
// real signer (Node.js 22 and the stand-in wallet CLI), counting the signer's
// runs through the CLI's call log.
#include "agent_wallets/agent_inscribe_signer.h"
#include "common/endpoints.h"
#include "agent_wallets/xverse_wallet_operations.h"
#include "agent_wallets/xverse_wallets_fixture.h"
#include "inscribe/agent_inscribe_jobs.h"
#include "inscribe/inscribe_wallet.h"

#include <fstream>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace zantro::inscribe {
namespace {

using namespace agent_wallets::testing;
using nlohmann::json;

// The job id is upper case in its first half and lower case in its second, so a record that keeps
// the id's case can be told apart from a file name that is lower-cased.
constexpr const char* kPayment = "bc1qcr8te4kr609gcawutmrza0j4xv80jy8z306fyu";
constexpr const char* kPaymentKey = "0330d54fd0dd420a6e5f8d3624f5f3482cae350f79d5f0753bf5beef9c2d91af3c";
constexpr const char* kJob = "0123456789ABCDEF0123456789abcdef";

// A success comes back as "(success)", so an unexpected success shows up as a plain text mismatch
// and error() is never asked of a result that holds a value.
std::string error_of(const auto& result) { return result ? std::string("(success)") : result.error(); }

// Each test gets a fresh wallet named Payer plus a matching request and reply for one job. Tests
// build their bad cases by changing one member in a copy of these.
class AgentInscribeJobs : public XverseWalletsTest {
protected:
    void SetUp() override {
        // The base fixture goes up first here and comes down last in TearDown, so the endpoint
        // override exists only while the fixture does.
        XverseWalletsTest::SetUp();
        // The explorer address points at a loopback port, so a lookup sent there stays on this
        // machine and does not depend on a public service.
        write_text(temp / "endpoints.json", json{{"bitcoin-explorer", "http://127.0.0.1:9/"}}.dump());
        // Both the permission and the variable that names the file are in place before the wallet
        // is created, so the override already covers that step.
        zantro::endpoints::allow_override_file(true);
        ::setenv("ZANTRO_ENDPOINTS_FILE", (temp / "endpoints.json").c_str(), 1);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on with an
        // empty wallet_id.
        auto wallet = agent_wallets::create_agent_wallet(app, "Payer");
        ASSERT_TRUE(wallet) << error_of(wallet);
        wallet_id = wallet->id;
    }
    void TearDown() override {
        ::unsetenv("ZANTRO_ENDPOINTS_FILE");
        XverseWalletsTest::TearDown();
    }
    // The id and payment address here are the same constants as in reply(). That pairing is what
    // prepare checks before it records anything.
    json body() const { return json{{"inscribeId", kJob}, {"paymentAddress", kPayment}, {"paymentPublicKey", kPaymentKey}}; }
    // The nested braces after signInputs give an object that maps the payment address to the array
    // [0], the same form the first test spells out as JSON text.
    json reply() const {
        return json{{"ok", true}, {"inscribeId", kJob}, {"psbt", "cHNidP8="}, {"paymentAddress", kPayment},
                    {"signInputs", {{kPayment, {0}}}}, {"totalSats", 5000}};
    }
    // The path is spelled out here instead of being asked of inscription_job_record_path, so the
    // tests also pin the folder next to storage and the lower-case file name.
    fs::path record() const { return storage.parent_path() / "AgentInscribeJobs" / "0123456789abcdef0123456789abcdef.json"; }
    // Tests compare two readings of this count and never a fixed number, so signer calls logged
    // during set-up do not disturb them.
    std::size_t runs() const { return calls(wallet_id).size(); }
    // The limit is taken as JSON, not as an integer, so a test can send 1000.0 or -1 with its JSON
    // type intact. Members of extra are merged last and would replace a standard member of the
    // same name.
    Result<json> sign(json limit, json extra = json::object()) {
        json request{{"action", "agent-sign"}, {"walletId", wallet_id}, {"inscribeId", kJob}, {"maxTotalSats", limit}};
        request.update(extra);
        return inscribe_wallet(app, request);
    }

    std::string wallet_id;
};

TEST_F(AgentInscribeJobs, PrepareRecordsOnceAndRefusesAnyOtherBuild) {
    // The wallet exists at this point but the job has no record, so signing stops with a request
    // to prepare first.
    EXPECT_EQ(error_of(sign(5000)), "Prepare this AI Wallet inscription before signing.");
    ASSERT_TRUE(prepare_agent_inscription(app, wallet_id, body(), reply()));
    const std::string text = read_text(record());
    // nlohmann::json keeps object keys sorted, so this byte comparison holds whatever order the
    // members were set in. The inscribeId stays in the mixed case of kJob.
    EXPECT_EQ(text, json({{"build", reply()}, {"inscribeId", kJob}, {"walletId", wallet_id}}).dump());

    // The same reply with its members reordered: accepted, file untouched.
    const json reordered = json::parse(R"({"totalSats":5000,"signInputs":{")" + std::string(kPayment) +
                                       R"(":[0]},"psbt":"cHNidP8=","paymentAddress":")" + kPayment +
                                       R"(","ok":true,"inscribeId":")" + kJob + R"("})");
    // Equal text alone could not show that the file was left alone, since a rewrite with the same
    // bytes looks identical. The write time is compared for that reason.
    const auto written = fs::last_write_time(record());
    ASSERT_TRUE(prepare_agent_inscription(app, wallet_id, body(), reordered));
    EXPECT_EQ(fs::last_write_time(record()), written);
    // Each variant differs from the recorded build in a single member, such as 5001 against 5000
    // sats, and that is enough to be refused.
    for (const auto& [key, value] : {std::pair{"ok", json(false)}, std::pair{"totalSats", json(5001)}}) {
        json other = reply();
        other[key] = value;
        EXPECT_EQ(error_of(prepare_agent_inscription(app, wallet_id, body(), other)),
                  "This inscription already has a different prepared transaction. Resume the original job.");
    }
    // Lower-case id: the same file; the record keeps the case it was made with.
    json lower_body = body();
    lower_body["inscribeId"] = "0123456789abcdef0123456789abcdef";
    json lower_reply = reply();
    lower_reply["inscribeId"] = lower_body["inscribeId"];
    // Request and reply agree with each other here, so the match check passes. The refusal comes
    // from the comparison with the recorded build, whose inscribeId has different case.
    EXPECT_EQ(error_of(prepare_agent_inscription(app, wallet_id, lower_body, lower_reply)),
              "This inscription already has a different prepared transaction. Resume the original job.");
    EXPECT_EQ(read_text(record()), text);

    json wrong = reply();
    wrong["paymentAddress"] = "bc1qsomeoneelse";
    json no_psbt = reply();
    no_psbt.erase("psbt");
    json other_job = reply();
    other_job["inscribeId"] = "ffffffffffffffffffffffffffffffff";
    // A record for this job already exists, yet these replies get the mismatch error and not the
    // "different prepared transaction" one. The reply is therefore checked against the request
    // before it is compared with the record.
    for (const json& r : {wrong, no_psbt, other_job}) {
        EXPECT_EQ(error_of(prepare_agent_inscription(app, wallet_id, body(), r)),
                  "The prepared job does not match the selected AI Wallet.");
    }
    // An id of the wrong JSON type, here a number, is reported as missing.
    EXPECT_EQ(error_of(prepare_agent_inscription(app, wallet_id, json{{"inscribeId", 1}}, reply())),
              "Missing inscription job ID.");
    // The ids have 31 digits, 33 digits, and 32 characters ending in a letter that is not
    // hexadecimal.
    for (const char* id : {"0123456789abcdef0123456789abcde", "0123456789abcdef0123456789abcdef0",
                           "0123456789abcdef0123456789abcdeg"}) {
        EXPECT_EQ(error_of(inscription_job_record_path(app, id)), "Invalid inscription job ID.");
    }
    // No stray temporary file stays behind.
    std::size_t entries = 0;
    // Each regular file adds one, because the bool converts to 0 or 1. A total of one also shows
    // that the mixed-case and lower-case ids did not create two records.
    for (const auto& entry : fs::directory_iterator(record().parent_path())) entries += entry.is_regular_file();
    EXPECT_EQ(entries, 1u);
}

TEST_F(AgentInscribeJobs, SignChecksTheRequestAndTheLimitBeforeTheWallet) {
    // A valid record comes first, so the refusals below are due to the request and not to a
    // missing job.
    ASSERT_TRUE(prepare_agent_inscription(app, wallet_id, body(), reply()));
    const std::size_t before = runs();
    struct Case {
        Result<json> result;
        std::string error;
    };
    // Every request runs while this list is being filled. The loop afterwards only compares texts,
    // so the count taken after it covers all the cases.
    std::vector<Case> cases;
    cases.push_back({sign(4999), "AI Wallet or spending limit does not match the prepared inscription."});
    // 1000.0 and 1e3 are whole numbers in value, but the parser stores both as floating point, and
    // the limit has to be a JSON integer.
    cases.push_back({sign(json::parse("1000.0")), "Invalid inscription spending limit."});
    cases.push_back({sign(json::parse("1e3")), "Invalid inscription spending limit."});
    cases.push_back({sign(-1), "Invalid inscription spending limit."});
    // This is 2^53, one above the highest limit accepted. The value 2^53 - 1, used further down,
    // passes the limit check and gets as far as the signer.
    cases.push_back({sign(json::parse("9007199254740992")), "Invalid inscription spending limit."});
    // The supplied PSBT is the same text as the prepared one and is still refused: what gets
    // signed may come only from the record.
    cases.push_back({sign(5000, {{"psbt", "cHNidP8="}}), "Sign using the prepared inscription job, not a supplied PSBT."});
    cases.push_back({inscribe_wallet(app, json{{"action", "agent-sign"}, {"walletId", 1}}), "Select an AI Wallet."});
    cases.push_back({inscribe_wallet(app, json{{"action", "agent-connect"}, {"walletId", wallet_id}, {"x", 1}}),
                     "Invalid AI Wallet connection request."});
    cases.push_back({inscribe_wallet(app, json{{"action", "agent-sign"}, {"walletId", wallet_id}, {"inscribeId", 1},
                                               {"maxTotalSats", 1}}),
                     "Missing prepared inscription job."});
    for (const Case& c : cases) EXPECT_EQ(error_of(c.result), c.error);
    EXPECT_EQ(runs(), before);

    // The stand-in signer refuses a placeholder PSBT; nothing is recorded.
    EXPECT_EQ(error_of(sign(json::parse("9007199254740991"))), agent_wallets::kAgentInscriptionFailed);
    // A failed run must leave no signedPsbt behind, because a record that has one is answered from
    // the file without signing again.
    EXPECT_EQ(json::parse(read_text(record())).count("signedPsbt"), 0u);

    // A signed record answers from the file without a run, for any limit
    // at or above the cost; a lower one is refused first.
    json signed_record = json::parse(read_text(record()));
    signed_record["signedPsbt"] = "c2lnbmVk";
    // Saving straight to the record stands for a finished signing, which the placeholder PSBT
    // cannot produce.
    ASSERT_TRUE(save_inscription_job(record(), signed_record));
    // The count is read again because the failed signing above may have added to the call log.
    const std::size_t after = runs();
    // A limit equal to the cost, 5000 against 5000, is enough. The reply carries only the
    // signature and none of the other record members.
    auto stored = sign(5000);
    ASSERT_TRUE(stored) << error_of(stored);
    EXPECT_EQ(*stored, json({{"signedPsbt", "c2lnbmVk"}}));
    EXPECT_EQ(sign(1'000'000)->dump(), R"({"signedPsbt":"c2lnbmVk"})");
    EXPECT_EQ(error_of(sign(4999)), "AI Wallet or spending limit does not match the prepared inscription.");
    EXPECT_EQ(runs(), after);
    // The lambda is called on the spot to pass a changed copy of the reply. A signed record still
    // holds the job to its first build.
    EXPECT_EQ(error_of(prepare_agent_inscription(app, wallet_id, body(), [&] {
                  json other = reply();
                  other["totalSats"] = 1;
                  return other;
              }())),
              "This inscription already has a different prepared transaction. Resume the original job.");
}

TEST_F(AgentInscribeJobs, RecordFilesThatAreNotRecords) {
    // std::ofstream does not create folders, so the record folder has to exist by the time the
    // files below are written.
    auto path = inscription_job_record_path(app, kJob);
    ASSERT_TRUE(path);
    const json limit = 5000;
    // 4,000,000 bytes is read; one more is refused.
    json big = json{{"walletId", wallet_id}, {"build", {{"totalSats", 5000}}}, {"signedPsbt", "s"}, {"pad", ""}};
    // The size is measured while pad is empty, and each 'p' adds exactly one byte, so the text
    // comes to 4,000,000 bytes.
    big["pad"] = std::string(4'000'000 - big.dump().size(), 'p');
    std::ofstream(*path) << big.dump();
    ASSERT_EQ(fs::file_size(*path), 4'000'000u);
    // The record already holds a signedPsbt, so success here needs only a readable file and no
    // signer run.
    EXPECT_TRUE(sign(limit));
    // Trailing white space is valid JSON, so the refusal of this 4,000,001-byte file is due to its
    // size alone.
    std::ofstream(*path, std::ios::app) << " ";
    EXPECT_EQ(error_of(sign(limit)), "Invalid inscription recovery record.");
    std::ofstream(*path, std::ios::trunc) << "{not json";
    EXPECT_EQ(error_of(sign(limit)), "Invalid inscription recovery record.");
    // The JSON is well formed and names the right wallet, so only the fractional cost is left to
    // refuse.
    std::ofstream(*path, std::ios::trunc) << json{{"walletId", wallet_id}, {"build", {{"totalSats", 1.5}}}}.dump();
    EXPECT_EQ(error_of(sign(limit)), "Invalid prepared inscription cost.");
    // A record that is a link counts as missing; stray temporary files are ignored.
    fs::remove(*path);
    // The link leads to a record that was accepted as a plain file above, so it is the link that
    // is rejected and not the content.
    std::ofstream(temp / "elsewhere.json") << big.dump();
    fs::create_symlink(temp / "elsewhere.json", *path);
    std::ofstream(path->parent_path() / "0123456789abcdef0123456789abcdef.0000.tmp") << "junk";
    EXPECT_EQ(error_of(sign(limit)), "Prepare this AI Wallet inscription before signing.");
}

// A writer killed with SIGKILL at any moment leaves either the old or the new
// record, never a mix or nothing.
TEST(AgentInscribeJobRecord, KillAtAnyMomentLeavesOldOrNew) {
    // mkdtemp replaces the X characters in place, so it needs a writable string, and pattern holds
    // the real folder name afterwards.
    std::string pattern = (fs::temp_directory_path() / "zantro-job-kill-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path folder = pattern;
    const fs::path path = folder / "0123456789abcdef0123456789abcdef.json";
    // The two records differ in every byte of their long pads, so a file pieced together from both
    // would equal neither.
    const json first{{"walletId", "a"}, {"build", {{"pad", std::string(200'000, 'a')}}}};
    const json second{{"walletId", "b"}, {"build", {{"pad", std::string(200'000, 'b')}}}};
    // One complete record is in place before the first child starts, so even a kill before any
    // save has something valid to leave behind.
    ASSERT_TRUE(save_inscription_job(path, first));
    bool writes_landed = false;
    // From round 1 on the child gets 1.5 ms more each time, from 1.5 ms up to 28.5 ms in round 19,
    // so the kills fall at different points of its work.
    for (int round = 0; round < 20; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child never leaves this loop, so it cannot run on into the rest of the test. It
            // starts with second, because first is already on disk and seeing it would not prove a
            // save.
            for (int i = 0;; ++i) (void)save_inscription_job(path, i % 2 ? first : second);
        }
        if (round == 0) {
            // The first writer runs until a whole save has landed, however
            // slow the disk is, so the kills below hit a working writer.
            for (int waited = 0; waited < 10'000 && !writes_landed; ++waited) {
                auto now = read_inscription_job(path);
                writes_landed = now && *now == second;
                if (!writes_landed) ::usleep(1'000);
            }
        } else {
            ::usleep(static_cast<useconds_t>(round * 1'500));
        }
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        // waitpid has returned, so the writer is gone and this reads exactly what the kill left.
        auto record = read_inscription_job(path);
        ASSERT_TRUE(record) << error_of(record);
        EXPECT_TRUE(*record == first || *record == second) << round;
    }
    // Without this check the test would also pass if no child had ever saved anything.
    EXPECT_TRUE(writes_landed);
    std::error_code ignored;
    // The whole folder is removed, including anything a killed writer left in it. The error_code
    // form does not throw if that fails.
    fs::remove_all(folder, ignored);
}

}  // namespace
}  // namespace zantro::inscribe
