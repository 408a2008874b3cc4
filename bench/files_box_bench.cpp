// Listing a File Box folder of 10,000 entries and reading a 2 MiB text file in
// 20,000-character slices, each against the plain tools on the same tree in
// the same run (ls -f, ls -l, cat). Prints the usual table and then the ratios.
//
//   build/bench/files_box_bench [--benchmark_min_time=1]
#include "files_box/files_box_ops.h"
#include "platform/data_folders.h"

#include <benchmark/benchmark.h>

#include "ratio_reporter.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;
using zantro::AppHandle;

constexpr int kEntries = 10'000;
constexpr std::size_t kTextBytes = 2 * 1024 * 1024;
constexpr std::uint64_t kSlice = 20'000;

struct Tree {
    fs::path temp;
    fs::path box;
    AppHandle app;
};

// Makes the box once, on the first call. XDG_DATA_HOME is set before the folder function can be
// called, and the box path has to be the one that the File Box code derives from that data folder.
Tree& tree() {
    static Tree t = [] {
        Tree made;
        std::string pattern = (fs::temp_directory_path() / "zantro-files-box-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        made.temp = pattern;
        ::setenv("XDG_DATA_HOME", pattern.c_str(), 1);
        made.app.app_data_folder = [] { return zantro::platform::app_data_folder(); };
        made.box = made.temp / "com.vorlix.zantro" / "Files";
        fs::create_directories(made.box / "many");
        // Each file holds its own number, so sizes run from 1 to 4 bytes.
        for (int i = 0; i < kEntries; ++i) {
            std::ofstream(made.box / "many" / ("entry-" + std::to_string(i) + ".txt")) << i;
        }
        std::ofstream text(made.box / "big.txt", std::ios::binary);
        std::string line = "The quick brown fox jumps over the lazy dog \xE2\x80\x94 0123456789.\n";
        // A line is 60 bytes but 58 characters, since the dash takes three bytes in UTF-8. Only
        // whole lines are written: 34,952 of them make 2,097,120 bytes, 32 short of 2 MiB, so the
        // file never ends inside a character.
        for (std::size_t written = 0; written + line.size() <= kTextBytes; written += line.size()) text << line;
        return made;
    }();
    return t;
}

// Runs a tool with its output thrown away, as a shell user would time it.
void run_tool(const char* tool, const char* option, const fs::path& argument) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // argv needs writable pointers, and this string must live until the spawn call has returned.
    std::string arg = argument.string();
    // Without an option the argument moves up one place and the null after it ends the list: cat
    // gets its name, the path and two nulls.
    char* argv[] = {const_cast<char*>(tool), option ? const_cast<char*>(option) : arg.data(),
                    option ? arg.data() : nullptr, nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, tool, &actions, nullptr, argv, environ) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
    // Waiting here makes the measured time cover the tool's whole run, and it reaps the child so
    // that none pile up over the iterations.
    int status = 0;
    ::waitpid(pid, &status, 0);
}

void files_box_list(benchmark::State& state) {
    for (auto _ : state) {
        auto listed = zantro::files_box::list_files_box_folder(tree().app, "many");
        // A listing with missing entries would be quicker than a full one, so anything but 10,000
        // marks the benchmark as failed.
        if (!listed || listed->size() != kEntries) state.SkipWithError("listing failed");
        benchmark::DoNotOptimize(listed);
    }
}

void ls_f(benchmark::State& state) {
    for (auto _ : state) run_tool("ls", "-f", tree().box / "many");
}

// Needs the same facts as the listing: each entry's kind, size and time,
// sorted by name.
void ls_l(benchmark::State& state) {
    for (auto _ : state) run_tool("ls", "-l", tree().box / "many");
}

// One pass through the whole file, slice after slice, as the assistant pages.
void files_box_read_slices(benchmark::State& state) {
    for (auto _ : state) {
        std::uint64_t offset = 0;
        while (true) {
            auto slice = zantro::files_box::read_files_box_text(tree().app, "big.txt", offset, kSlice);
            if (!slice) {
                state.SkipWithError(slice.error().c_str());
                break;
            }
            // A null nextOffset means the end of the file was reached. Otherwise it is where the
            // next slice starts, so the loop relies on it moving forward each time.
            if ((*slice)["nextOffset"].is_null()) break;
            offset = (*slice)["nextOffset"];
        }
    }
}

// The first slice alone, which shows what one call costs on a large file. The ratio printed for it
// is against cat reading the whole file.
void files_box_read_one_slice(benchmark::State& state) {
    for (auto _ : state) {
        auto slice = zantro::files_box::read_files_box_text(tree().app, "big.txt", 0, kSlice);
        benchmark::DoNotOptimize(slice);
    }
}

void cat_file(benchmark::State& state) {
    for (auto _ : state) run_tool("cat", nullptr, tree().box / "big.txt");
}

// Wall time, because the tools do their work in a child process that the benchmark thread merely
// waits for.
BENCHMARK(files_box_list)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ls_f)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ls_l)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(files_box_read_slices)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(files_box_read_one_slice)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(cat_file)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Builds the tree before any timing starts. The benchmarks call tree() inside their loops, so
    // the first of them would otherwise be charged for writing 10,000 files.
    tree();
    zantro::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\nratios (real time per iteration):\n");
    reporter.print_ratio("files_box_list", "ls_f");
    reporter.print_ratio("files_box_list", "ls_l");
    reporter.print_ratio("files_box_read_slices", "cat_file");
    reporter.print_ratio("files_box_read_one_slice", "cat_file");
    // Removal comes last because the tree is shared by all the benchmarks. An error is ignored and
    // the exit code stays 0.
    std::error_code ec;
    fs::remove_all(tree().temp, ec);
    return 0;
}
