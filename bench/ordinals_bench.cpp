// Ordinal content and previews against the bare tools, in the same run:
//  - fetch_ordinal_content of a 16 MiB inscription from the fake inscription
//    service on 127.0.0.1 (with the Base64 the command replies with), against
//    `curl -s -o /dev/null` of the same URL;
//  - ten previews in a row through render_ordinal_preview, against ten bare
//    `chromium --headless --screenshot` runs of the same page (under the same
//    unprivileged account when run as root, sandbox kept in both).
//
//   build/bench/ordinals_bench
#include "common/base64.h"
#include "common/endpoints.h"
#include "fakes/ordinals_fake.h"
#include "market/ordinal_content.h"
#include "market/ordinal_preview.h"

#include <benchmark/benchmark.h>

#include "ratio_reporter.h"

#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <vector>

// POSIX leaves the declaration of environ to the program. run passes it to posix_spawnp so the
// child processes inherit this process's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace zantro;

// An inscription id is a transaction id of 64 hex digits, an "i" and an index. The fake, the
// fetches and the bare tools' URLs all use this one string, so each side asks for the same
// content.
const std::string kId = std::string(64, 'e') + "i16";
// 16,777,216 bytes. Both fetch benchmarks compare the received size with this, so a short answer
// counts as an error and not as a fast run.
constexpr std::size_t kContentBytes = 16 * 1024 * 1024;
// Both preview benchmarks do this many pages inside one iteration, so their reported times cover
// ten pages each and can be divided directly.
constexpr int kPreviewRuns = 10;

// Created in main before the benchmarks run, because they dereference it without a check, and
// reset there before main returns.
std::unique_ptr<fakes::OrdinalsFake> g_fake;
fs::path g_folder;

// Returns the child's exit code, or -1 when it could not be started or was ended by a signal. The
// arguments are taken by value because posix_spawnp wants writable strings, and the pointer array
// refers into them until the call is made.
int run(std::vector<std::string> argv) {
    std::vector<char*> pointers;
    for (auto& arg : argv) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These opens happen in the child only, so its output is dropped while the benchmark table
    // still reaches this process's own stdout.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawnp returns an error number instead of setting errno. It searches PATH for bare
    // names such as curl, and uses a name with a slash as it stands.
    const int failed = posix_spawnp(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_FetchOrdinalContent(benchmark::State& state) {
    for (auto _ : state) {
        auto bytes = market::fetch_ordinal_content(kId);
        if (!bytes || bytes->size() != kContentBytes) {
            state.SkipWithError("fetch failed");
            return;
        }
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes->data());
        // DoNotOptimize keeps the compiler from dropping an encoding whose result is otherwise
        // unused.
        benchmark::DoNotOptimize(base64::encode(std::span<const std::uint8_t>(data, bytes->size())));
    }
}

// The same fetch without the Base64 step, to show where the time goes.
void BM_FetchOnly(benchmark::State& state) {
    for (auto _ : state) {
        auto bytes = market::fetch_ordinal_content(kId);
        if (!bytes || bytes->size() != kContentBytes) {
            state.SkipWithError("fetch failed");
            return;
        }
        benchmark::DoNotOptimize(bytes->data());
    }
}

void BM_Curl(benchmark::State& state) {
    const std::string url = g_fake->service_base() + "/api/inscription/" + kId + "?raw=1";
    for (auto _ : state) {
        if (run({"curl", "-s", "-o", "/dev/null", url}) != 0) {
            state.SkipWithError("curl failed");
            return;
        }
    }
}

void BM_RenderOrdinalPreview(benchmark::State& state) {
    for (auto _ : state) {
        for (int i = 0; i < kPreviewRuns; ++i) {
            auto png = market::render_ordinal_preview(kId, {.search_path = "/usr/bin"});
            if (!png) {
                state.SkipWithError(png.error().c_str());
                return;
            }
        }
    }
}

void BM_BareChromium(benchmark::State& state) {
    const std::string url = g_fake->service_base() + "/api/inscription/" + kId + "?embed=1";
    std::vector<std::string> prefix;
    std::string owner;
    // Chromium refuses to start as root with its sandbox on, so a root run puts setpriv in front
    // to switch user and group and clear the supplementary groups. Otherwise the prefix stays
    // empty and Chromium is started directly.
    if (::geteuid() == 0) {
        const passwd* account = ::getpwnam(std::string(market::kPreviewAccount).c_str());
        if (!account) account = ::getpwnam("nobody");
        prefix = {"setpriv", "--reuid=" + std::to_string(account->pw_uid), "--regid=" + std::to_string(account->pw_gid),
                  "--clear-groups"};
        owner = std::to_string(account->pw_uid) + ":" + std::to_string(account->pw_gid);
    }
    // Counts across both loops, so ten previews use bare-0 to bare-9 and each starts with an empty
    // profile.
    int round = 0;
    for (auto _ : state) {
        for (int i = 0; i < kPreviewRuns; ++i) {
            const fs::path work = g_folder / ("bare-" + std::to_string(round++));
            fs::create_directories(work);
            // The folder was made by root, so the unprivileged account could not write its profile
            // or screenshot there without this.
            if (!owner.empty()) run({"chown", owner, work.string()});
            std::vector<std::string> argv = prefix;
            for (const std::string& arg :
                 {std::string("/usr/bin/chromium"), std::string("--headless"), std::string("--window-size=480,480"),
                  "--user-data-dir=" + (work / "profile").string(), "--screenshot=" + (work / "preview.png").string(),
                  url}) {
                argv.push_back(arg);
            }
            // The exit code alone does not prove that a picture was written, so the file is
            // checked too.
            if (run(argv) != 0 || !fs::exists(work / "preview.png")) {
                state.SkipWithError("chromium failed");
                return;
            }
            fs::remove_all(work);
        }
    }
}

BENCHMARK(BM_FetchOrdinalContent)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3);
BENCHMARK(BM_FetchOnly)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3);
BENCHMARK(BM_Curl)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3);
// One iteration is already ten previews, so three repetitions render 30 pages.
BENCHMARK(BM_RenderOrdinalPreview)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_BareChromium)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    g_folder = fs::temp_directory_path() / ("zantro-ordinals-bench-" + std::to_string(::getpid()));
    fs::create_directories(g_folder);
    // Set explicitly because the umask may have removed these bits, and the unprivileged account
    // must pass through this folder to reach its work folder.
    fs::permissions(g_folder, fs::perms(0755));
    g_fake = std::make_unique<fakes::OrdinalsFake>();
    g_fake->add_inscription(kId, std::string(kContentBytes, 'o'), "application/octet-stream");
    const fs::path endpoints_file = g_folder / "endpoints.json";
    // The unnamed stream is closed at the end of the statement, so the file is complete before the
    // variable below points to it.
    std::ofstream(endpoints_file) << R"({"inscriptions": ")" << g_fake->service_base() << R"(", "ordinals-content": ")"
                                  << g_fake->content_base() << R"("})";
    zantro::endpoints::allow_override_file(true);
    ::setenv(endpoints::kOverrideVariable, endpoints_file.c_str(), 1);
    ::unsetenv(std::string(market::kContentOverrideVariable).c_str());

    zantro::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratio("BM_FetchOrdinalContent", "BM_Curl");
    reporter.print_ratio("BM_FetchOnly", "BM_Curl");
    reporter.print_ratio("BM_RenderOrdinalPreview", "BM_BareChromium");
    g_fake.reset();
    fs::remove_all(g_folder);
    return 0;
}
