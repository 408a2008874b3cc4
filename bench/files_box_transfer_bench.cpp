// File Box import and export of a tree of 500 files of 100 KB (10 folders of
// 50), through the registered command bodies, each against `cp -r` of the
// same tree between the same folders in the same run. The File Box syncs
// every copied file to disk before it reports the copy done, which `cp -r`
// does not; so each direction also has `cp -r` followed by `sync` of every
// copied file (one process, fsync per file) as the like-for-like yardstick.
// The outside-path policy is left unset, so every outside path is admitted,
// as it is before the shell installs its dialog policy. Each iteration's copy
// is removed with the clock stopped. Prints the usual table and the ratios.
//
//   build/bench/files_box_transfer_bench [--benchmark_min_time=2]
#include "app/command_registry.h"
#include "files_box/files_box_commands.h"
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
#include <vector>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace zantro;

constexpr int kFolders = 10;
constexpr int kFilesPerFolder = 50;
constexpr std::size_t kFileBytes = 100 * 1024;

class Registry : public app::CommandRegistry {
public:
    void add_body(std::string_view name, app::CommandBody body) override { bodies[std::string(name)] = body; }
    void add_record_type(std::string_view, app::RecordDecoder) override {}
    std::map<std::string, app::CommandBody> bodies;
};

// The outside tree (temp/outside/tree), the File Box with the same tree
// already inside (Files/tree) and an empty import folder (Files/in), and an
// empty outside export folder (temp/out), all on one file system.
struct Workspace {
    fs::path temp;
    fs::path outside_tree;
    fs::path box;
    fs::path export_folder;
    AppHandle app;
    Registry registry;
    std::vector<std::string> relative_files;  // "folder-3/file-17.bin", ...
};

void write_tree(const fs::path& root, std::vector<std::string>* names) {
    // Varied bytes, so nothing below us can take a shortcut on the content.
    std::string content(kFileBytes, '\0');
    std::uint32_t seed = 2463534242u;
    for (int folder = 0; folder < kFolders; ++folder) {
        const std::string folder_name = "folder-" + std::to_string(folder);
        fs::create_directories(root / folder_name);
        for (int file = 0; file < kFilesPerFolder; ++file) {
            for (char& byte : content) {
                seed ^= seed << 13;
                seed ^= seed >> 17;
                seed ^= seed << 5;
                byte = static_cast<char>(seed);
            }
            const std::string name = folder_name + "/file-" + std::to_string(file) + ".bin";
            std::ofstream(root / name, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
            if (names) names->push_back(name);
        }
    }
}

Workspace& workspace() {
    static Workspace w = [] {
        Workspace made;
        std::string pattern = (fs::temp_directory_path() / "zantro-files-box-transfer-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        made.temp = pattern;
        ::setenv("XDG_DATA_HOME", pattern.c_str(), 1);
        made.app.app_data_folder = [] { return platform::app_data_folder(); };
        made.box = made.temp / "com.vorlix.zantro" / "Files";
        made.outside_tree = made.temp / "outside" / "tree";
        made.export_folder = made.temp / "out";
        write_tree(made.outside_tree, &made.relative_files);
        write_tree(made.box / "tree", nullptr);
        fs::create_directories(made.box / "in");
        fs::create_directories(made.export_folder);
        files_box::register_files_box_commands(made.registry);
        ::sync();  // start every benchmark with nothing of the set-up left to write back
        return made;
    }();
    return w;
}

json call(benchmark::State& state, const std::string& command, app::CommandArgs args) {
    auto result = workspace().registry.bodies.at(command)(args, workspace().app);
    if (!result) {
        state.SkipWithError(result.error().c_str());
        return nullptr;
    }
    return std::move(result).value();
}

void check_one_copy(benchmark::State& state, const json& reply) {
    if (reply.is_null()) return;
    if (reply["imported"] != json::array({"tree"}) || !reply["errors"].empty()) {
        state.SkipWithError(("unexpected transfer result: " + reply.dump()).c_str());
    }
}

void run_program(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) std::abort();
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
}

// The copy at `copy` leaves with the clock stopped.
void remove_copy(benchmark::State& state, const fs::path& copy) {
    state.PauseTiming();
    fs::remove_all(copy);
    state.ResumeTiming();
}

void cp_r(const fs::path& from, const fs::path& to, bool sync_files) {
    run_program({"cp", "-r", from.string(), to.string()});
    if (!sync_files) return;
    std::vector<std::string> args{"sync"};
    for (const std::string& name : workspace().relative_files) args.push_back((to / name).string());
    run_program(args);
}

void files_box_import(benchmark::State& state) {
    const fs::path copy = workspace().box / "in" / "tree";
    for (auto _ : state) {
        app::CommandArgs args;
        args.add("path", std::string("in"));
        args.add("sources", std::vector<std::string>{workspace().outside_tree.string()});
        check_one_copy(state, call(state, "zantro_files_box_import", std::move(args)));
        remove_copy(state, copy);
    }
}

void cp_r_import(benchmark::State& state) {
    const fs::path copy = workspace().box / "in" / "tree";
    for (auto _ : state) {
        cp_r(workspace().outside_tree, copy, false);
        remove_copy(state, copy);
    }
}

void cp_r_sync_import(benchmark::State& state) {
    const fs::path copy = workspace().box / "in" / "tree";
    for (auto _ : state) {
        cp_r(workspace().outside_tree, copy, true);
        remove_copy(state, copy);
    }
}

void files_box_export(benchmark::State& state) {
    const fs::path copy = workspace().export_folder / "tree";
    for (auto _ : state) {
        app::CommandArgs args;
        args.add("paths", std::vector<std::string>{"tree"});
        args.add("destination", workspace().export_folder.string());
        check_one_copy(state, call(state, "zantro_files_box_export", std::move(args)));
        remove_copy(state, copy);
    }
}

void cp_r_export(benchmark::State& state) {
    const fs::path copy = workspace().export_folder / "tree";
    for (auto _ : state) {
        cp_r(workspace().box / "tree", copy, false);
        remove_copy(state, copy);
    }
}

void cp_r_sync_export(benchmark::State& state) {
    const fs::path copy = workspace().export_folder / "tree";
    for (auto _ : state) {
        cp_r(workspace().box / "tree", copy, true);
        remove_copy(state, copy);
    }
}

// Syncing runs take a few hundred milliseconds and disk times wander, so
// each benchmark is repeated and the ratios use the medians.
#define TRANSFER_BENCHMARK(name) \
    BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true)
TRANSFER_BENCHMARK(files_box_import);
TRANSFER_BENCHMARK(cp_r_import);
TRANSFER_BENCHMARK(cp_r_sync_import);
TRANSFER_BENCHMARK(files_box_export);
TRANSFER_BENCHMARK(cp_r_export);
TRANSFER_BENCHMARK(cp_r_sync_export);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    workspace();
    zantro::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\nratios (median real time per iteration):\n");
    reporter.print_ratio("files_box_import", "cp_r_import");
    reporter.print_ratio("files_box_import", "cp_r_sync_import");
    reporter.print_ratio("files_box_export", "cp_r_export");
    reporter.print_ratio("files_box_export", "cp_r_sync_export");
    std::error_code ec;
    fs::remove_all(workspace().temp, ec);
    return 0;
}
