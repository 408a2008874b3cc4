// Saving a 4 MiB plug-in package through zantro_plugin_save_file's body
// (base64 decode, checks, temporary file, fsync, rename), alternating two
// contents so every save writes, against `cp` of the same bytes followed by
// `sync` of the copy. Prints the ratio at the end.
#include "ratio_reporter.h"
#include "common/base64.h"
#include "platform/data_folders.h"
#include "plugins/plugin_files.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
// 4,194,304 bytes, which become 5,592,408 characters of padded Base64: 1,398,102 groups of four.
constexpr std::size_t kPackageBytes = 4 * 1024 * 1024;

// Index i of contents and sources stands for the same bytes, as Base64 text for the save and as a
// plain file for cp.
struct Fixture {
    fs::path temp;
    zantro::AppHandle app;
    std::string contents[2];
    fs::path sources[2];
};

Fixture& fixture() {
    static Fixture f = [] {
        Fixture made;
        // mkdtemp replaces the six X characters in place, so the string must be writable and
        // afterwards holds the real path.
        std::string pattern = (fs::temp_directory_path() / "zantro-plugin-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        made.temp = pattern;
        ::setenv("XDG_DATA_HOME", made.temp.c_str(), 1);
        made.app.app_data_folder = [] { return zantro::platform::app_data_folder(); };
        for (int i = 0; i < 2; ++i) {
            std::string bytes(kPackageBytes, '\0');
            // Adding i makes the two packages differ at every position: the first starts 0, 131, 6
            // and the second 1, 132, 7.
            for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<char>((k * 131 + i) & 0xFF);
            made.contents[i] = zantro::base64::encode({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
            made.sources[i] = made.temp / ("source" + std::to_string(i));
            std::ofstream(made.sources[i], std::ios::binary) << bytes;
        }
        return made;
    }();
    return f;
}

void run(const char* const argv[]) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execvp(argv[0], const_cast<char* const*>(argv));
        // Reached only if execvp fails. _Exit ends the forked copy without running the parent's
        // exit handlers or flushing its buffered output a second time.
        std::_Exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
}

void plugin_save_file(benchmark::State& state) {
    auto& f = fixture();
    int turn = 0;
    for (auto _ : state) {
        // The index flips before use, giving 1, 0, 1, 0, so consecutive saves in this loop carry
        // different contents.
        auto saved = zantro::plugins::save_plugin_file(f.app, "Installed", "bench", f.contents[turn ^= 1]);
        if (!saved) state.SkipWithError(saved.error().c_str());
    }
}

void cp_and_sync(benchmark::State& state) {
    auto& f = fixture();
    const std::string target = (f.temp / "copy.zantroplugin").string();
    int turn = 0;
    for (auto _ : state) {
        const std::string source = f.sources[turn ^= 1].string();
        const char* const cp[] = {"cp", source.c_str(), target.c_str(), nullptr};
        run(cp);
        // With a file argument, sync flushes that file instead of all file systems, which keeps
        // unrelated writes out of the comparison.
        const char* const sync[] = {"sync", target.c_str(), nullptr};
        run(sync);
    }
}

// Real time is needed because disk waits and child processes do not show in this process's CPU
// time.
BENCHMARK(plugin_save_file)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(cp_and_sync)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Builds the shared fixture now, so that making and encoding the packages is not timed.
    fixture();
    zantro::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\nratio (median real time per save):\n");
    reporter.print_ratio("plugin_save_file", "cp_and_sync");
    // With an error code, a failed removal does not throw after the results are printed.
    std::error_code ec;
    fs::remove_all(fixture().temp, ec);
    return 0;
}
