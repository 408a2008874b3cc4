// A writer killed at any moment must leave a database that opens, passes its
// integrity check, and holds one fully written project document with exactly
// the media that were installed together with it.
#include "stores/zantro_media_store.h"
#include "stores/zantro_project_store.h"

#include "store_fixture.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

namespace zantro::stores {
namespace {

constexpr int kKills = 20;
constexpr int kMediaPerGeneration = 4;
constexpr std::size_t kPayloadBytes = 128 * 1024;  // large enough that a write takes a while

// Every document is rebuilt from its two numbers, so a stored text can be
// checked for being exactly one that a save wrote.
std::string make_document(std::int64_t seq, std::int64_t generation) {
    std::string payload;
    payload.reserve(kPayloadBytes);
    const std::string unit = std::to_string(seq) + "-";
    while (payload.size() < kPayloadBytes) payload += unit;
    return R"({"schema":"vorlix-zantro","version":1,"seq":)" + std::to_string(seq) +
           R"(,"generation":)" + std::to_string(generation) + R"(,"payload":")" + payload + "\"}";
}

MediaRecord make_media(std::int64_t generation, int index) {
    std::string content(20 * 1024 + index, static_cast<char>('a' + generation % 26));
    return {.key = "runtime:" + std::to_string(index),
            .mime = "application/octet-stream",
            .version = "gen-" + std::to_string(generation),
            .updated_at = generation,
            .bytes = {content.begin(), content.end()}};
}

// The child's endless stream of writes: saves, and now and then a whole
// project replace with freshly staged media. A save keeps the generation of
// the media installed last; a replace starts a new one. It never returns.
[[noreturn]] void run_writer(const AppHandle& app, std::int64_t first_seq, std::int64_t generation) {
    for (std::int64_t seq = first_seq;; ++seq) {
        if ((seq - first_seq) % 3 == 0) {
            generation = seq;
            const std::string batch = "batch-" + std::to_string(generation);
            for (int i = 0; i < kMediaPerGeneration; ++i) {
                if (!put_media(app, make_media(generation, i), batch, false)) ::_exit(2);
            }
            if (!replace_project(app, batch, make_document(seq, generation))) ::_exit(3);
        } else {
            if (!save_project_document(app, make_document(seq, generation))) ::_exit(4);
        }
    }
}

class ZantroStoreCrashSafety : public testing::StoreFixture {};

TEST_F(ZantroStoreCrashSafety, KilledWriterLeavesAWholeDocumentAndItsMedia) {
    ASSERT_TRUE(open_project_document(m_app, make_document(0, 0)));
    std::mt19937 random(12345);
    std::int64_t seq = 1;
    std::int64_t generation = 0;

    for (int round = 0; round < kKills; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) run_writer(m_app, seq, generation);

        ::usleep(std::uniform_int_distribution<int>(5'000, 300'000)(random));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own with " << WEXITSTATUS(status);

        {
            auto db = open_store_database(m_app);
            ASSERT_TRUE(db) << db.error();
            auto check = db->prepare("PRAGMA integrity_check");
            ASSERT_TRUE(check && *check->step());
            EXPECT_EQ(check->column_text(0), "ok") << "round " << round;
        }

        auto stored = open_project_document(m_app, "unused");
        ASSERT_TRUE(stored) << stored.error() << " round " << round;
        const auto document = nlohmann::json::parse(*stored, nullptr, false);
        ASSERT_FALSE(document.is_discarded()) << "round " << round;
        const auto stored_seq = document.at("seq").get<std::int64_t>();
        const auto stored_generation = document.at("generation").get<std::int64_t>();
        EXPECT_EQ(*stored, make_document(stored_seq, stored_generation)) << "round " << round;

        // The media are exactly those installed with this document's project.
        auto keys = media_keys(m_app);
        ASSERT_TRUE(keys) << keys.error();
        ASSERT_EQ(keys->size(), stored_generation == 0 ? 0u : std::size_t{kMediaPerGeneration}) << "round " << round;
        for (int i = 0; i < static_cast<int>(keys->size()); ++i) {
            auto record = get_media(m_app, "runtime:" + std::to_string(i));
            ASSERT_TRUE(record && *record);
            const auto expected = make_media(stored_generation, i);
            EXPECT_EQ((*record)->version, expected.version);
            EXPECT_EQ((*record)->bytes, expected.bytes);
        }

        // The next writer goes on from the stored project, with numbers no
        // earlier writer used.
        seq += 100'000;
        generation = stored_generation;
    }
}

}  // namespace
}  // namespace zantro::stores
