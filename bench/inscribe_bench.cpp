// Inscription requests and File Box sources against the bare tools, in the
// same run:
//  - a 2 MiB "prepare" body through inscribe_request (base64 decode, checks,
//    POST to the fake inscription service on 127.0.0.1, JSON answer), against
//    `curl -s --data-binary @file` of the same bytes to the same fake;
//  - "file-box-files" over 100 files of 3,800 bytes through
//    load_inscription_files, against `cat` of the same files piped to `base64`.
//
//   build/bench/inscribe_bench
#include "common/base64.h"
#include "common/endpoints.h"
#include "fakes/inscribe_fake.h"
#include "inscribe/inscribe_service.h"
#include "inscribe/inscription_sources.h"

#include <benchmark/benchmark.h>

#include "ratio_reporter.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace zantro;

constexpr std::size_t kBodyBytes = 2 * 1024 * 1024;
constexpr int kFiles = 100;
constexpr std::size_t kFileBytes = 3'800;

std::unique_ptr<fakes::InscribeFake> g_fake;
fs::path g_folder;
std::string g_body_text;
AppHandle g_app;
nlohmann::json g_paths = nlohmann::json::array();

void BM_InscribeRequest(benchmark::State& state) {
    const inscribe::InscribeRequestArgs args{.endpoint = "prepare", .body = g_body_text,
                                             .content_type = "multipart/form-data; boundary=b"};
    for (auto _ : state) {
        auto reply = inscribe::inscribe_request(g_app, args, {});
        if (!reply) {
            state.SkipWithError(reply.error().c_str());
            return;
        }
    }
}

void BM_CurlDataBinary(benchmark::State& state) {
    // Without "Expect:" curl asks for 100-continue before a body this large and waits a second for an
    // answer the fake never sends; the program's own client sends the body at once too.
    const std::string command = "curl -s -o /dev/null -H 'Expect:' -H 'Content-Type: multipart/form-data; boundary=b' --data-binary @" +
                                (g_folder / "body.bin").string() + " " + g_fake->base() + "/api/inscribe/prepare";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("curl failed");
            return;
        }
    }
}

void BM_FileBoxFiles(benchmark::State& state) {
    const nlohmann::json request{{"action", "file-box-files"}, {"paths", g_paths}};
    for (auto _ : state) {
        auto rows = inscribe::load_inscription_files(g_app, request);
        if (!rows) {
            state.SkipWithError(rows.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(rows->size());
    }
}

void BM_CatBase64(benchmark::State& state) {
    const std::string command = "cd " + (g_folder / "data" / "com.vorlix.zantro" / "Files").string() +
                                " && cat f*.png | base64 > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("cat failed");
            return;
        }
    }
}

BENCHMARK(BM_InscribeRequest)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(3);
BENCHMARK(BM_CurlDataBinary)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(3);
BENCHMARK(BM_FileBoxFiles)->Unit(benchmark::kMillisecond)->Iterations(50)->Repetitions(3);
BENCHMARK(BM_CatBase64)->Unit(benchmark::kMillisecond)->Iterations(50)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    g_folder = fs::temp_directory_path() / ("zantro-inscribe-bench-" + std::to_string(::getpid()));
    const fs::path files = g_folder / "data" / "com.vorlix.zantro" / "Files";
    fs::create_directories(files);
    ::setenv("XDG_DATA_HOME", (g_folder / "data").c_str(), 1);
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "f" + std::to_string(i) + ".png";
        std::ofstream(files / name) << std::string(kFileBytes, static_cast<char>('a' + i % 26));
        g_paths.push_back(name);
    }
    const std::string body(kBodyBytes, 'p');
    std::ofstream(g_folder / "body.bin", std::ios::binary) << body;
    g_body_text = base64::encode({reinterpret_cast<const std::uint8_t*>(body.data()), body.size()});

    g_fake = std::make_unique<fakes::InscribeFake>();
    const fs::path endpoints_file = g_folder / "endpoints.json";
    std::ofstream(endpoints_file) << R"({"inscriptions": ")" << g_fake->base() << R"("})";
    zantro::endpoints::allow_override_file(true);
    ::setenv(endpoints::kOverrideVariable, endpoints_file.c_str(), 1);

    zantro::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratio("BM_InscribeRequest", "BM_CurlDataBinary");
    reporter.print_ratio("BM_FileBoxFiles", "BM_CatBase64");
    g_fake.reset();
    fs::remove_all(g_folder);
    return 0;
}
