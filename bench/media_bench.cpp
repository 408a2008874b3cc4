// ElevenLabs generation against the bare tools, in the same run, both against
// the fake ElevenLabs on 127.0.0.1:
//  - 200 text-to-speech generations of 4 MiB audio through the command body
//    (settings load, count and sealed store, request, File Box save), against
//    200 bare libcurl POSTs to the same path plus writing the bytes to a file;
//  - one 16 MiB speech-to-text upload from the File Box, against
//    `curl -F` of the same file to the same path (without curl's one-second
//    Expect: 100-continue wait, which the fake does not answer).
//
//   build/bench/media_bench
#include "common/command_message.h"
#include "common/endpoints.h"
#include "fakes/elevenlabs_fake.h"
#include "media/media_generate.h"
#include "media/media_settings.h"
#include "platform/data_folders.h"

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using namespace zantro;
using Clock = std::chrono::steady_clock;

namespace {

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// libcurl calls this once per received chunk, so a large body is built up by appending. Returning
// anything other than the byte count it passed in would make it abort the transfer.
std::size_t write_to_string(char* data, std::size_t size, std::size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

}  // namespace

int main() {
    std::string pattern = (fs::temp_directory_path() / "zantro-media-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return 1;
    const fs::path root = pattern;
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);

    fakes::ElevenLabsFake fake;
    // 4u << 20 is 4,194,304 bytes, the 4 MiB that both sides receive on each run.
    const std::string audio(4u << 20, 'a');
    // The path is registered without the query string that the bare URL below carries.
    fake.answer("/v1/text-to-speech/voice1", fakes::FakeResponse{200, audio, {{"Content-Type", "audio/mpeg"}}});
    fake.answer("/v1/speech-to-text", fakes::FakeResponse{200, R"({"text":"ok"})", {{"Content-Type", "application/json"}}});
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // variable below points at it.
    std::ofstream(root / "endpoints.json") << nlohmann::json{{"elevenlabs", fake.base_url()}}.dump();
    zantro::endpoints::allow_override_file(true);
    ::setenv(endpoints::kOverrideVariable, (root / "endpoints.json").c_str(), 1);

    AppHandle app;
    app.app_data_folder = [] { return platform::app_data_folder(); };
    media::Saved saved;
    saved.key = "bench_key";
    saved.policy = media::Policy{{"text-to-speech", "speech-to-text"}, 1000, 5000};
    // 86400 is the number of seconds in a day, so this is a day number: 172,800 seconds gives 2.
    saved.day = *media::current_time_seconds() / 86400;
    saved.high_water = *media::current_time_seconds();
    // The key and policy have to be stored before the first operation, because the calls below
    // pass only the app handle, the operation name and the input.
    if (!media::store_media_settings(app, saved)) return 1;

    constexpr int kRuns = 200;
    const nlohmann::json input{{"text", "Hello"}, {"voiceId", "voice1"}};
    auto start = Clock::now();
    for (int i = 0; i < kRuns; ++i) {
        if (!media::run_elevenlabs_operation(app, "text-to-speech", input)) return 1;
    }
    const double command = seconds_since(start);

    const std::string url = fake.base_url() + "/v1/text-to-speech/voice1?output_format=mp3_44100_128";
    // The same JSON the command gets as input. CURLOPT_POSTFIELDS keeps only the pointer, so this
    // string has to outlive every transfer in the loop.
    const std::string body = input.dump();
    // Made before the clock starts; std::ofstream would not create a missing folder.
    fs::create_directories(root / "bare");
    start = Clock::now();
    for (int i = 0; i < kRuns; ++i) {
        // A new handle for each run means no connection is carried over from the run before, so
        // connecting is part of each bare request.
        CURL* curl = curl_easy_init();
        std::string received;
        curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
        // The append returns the list to use from then on. libcurl does not copy the list, so it
        // is freed only after the transfer.
        headers = curl_slist_append(headers, "xi-api-key: bench_key");
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_to_string);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
        if (curl_easy_perform(curl) != CURLE_OK) return 1;
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
        // The temporary stream is flushed and closed within the iteration, so the write to the
        // file counts in the bare time.
        std::ofstream(root / "bare" / (std::to_string(i) + ".mp3"), std::ios::binary) << received;
    }
    const double bare = seconds_since(start);
    std::printf("text-to-speech x%d (4 MiB): command %.3f s, bare libcurl+write %.3f s, ratio %.2f\n", kRuns, command,
                bare, command / bare);

    // One file serves both uploads: the command names it relative to the File Box, curl by its
    // full path. It is written before either clock starts.
    const fs::path recording = *platform::app_data_folder() / "Files" / "upload.mp3";
    std::ofstream(recording, std::ios::binary) << std::string(16u << 20, 'u');
    start = Clock::now();
    if (!media::run_elevenlabs_operation(app, "speech-to-text", nlohmann::json{{"fileBoxPath", "upload.mp3"}})) return 1;
    const double upload = seconds_since(start);
    // The single quotes around the file field keep the shell from taking the semicolon before
    // "type" as the end of the command.
    const std::string command_line = "curl -s -o /dev/null -H 'Expect:' -H 'xi-api-key: bench_key' -F model_id=scribe_v2 -F 'file=@" +
                                     recording.string() + ";type=audio/mpeg' " + fake.base_url() + "/v1/speech-to-text";
    start = Clock::now();
    // The time includes starting a shell and the curl process, not just the transfer.
    if (std::system(command_line.c_str()) != 0) return 1;
    const double curl_upload = seconds_since(start);
    std::printf("speech-to-text upload (16 MiB): command %.3f s, curl -F %.3f s, ratio %.2f\n", upload, curl_upload,
                upload / curl_upload);

    std::error_code ignored;
    // A failed clean-up is ignored, so it does not change the exit code of a finished run.
    fs::remove_all(root, ignored);
    return 0;
}
