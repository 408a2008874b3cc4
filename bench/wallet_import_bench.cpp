// A wallet import bridge start, from the start command to the first byte of
// its page, against a bare Boost.Beast server bound and asked for a page in
// the same run. "Chrome" is a shell script that hands the address back
// through a named pipe, so its own start-up (a few milliseconds for a real
// browser far more) is part of the measured start.
#include "ratio_reporter.h"

#include "fakes/http_server.h"
#include "platform/browser_launch.h"
#include "wallet_import/import_bridge.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace zantro;

// Sends a GET and waits for the first byte of the answer; closes.
void first_byte(std::uint16_t port, const std::string& host) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) std::abort();
    const std::string request = "GET / HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n";
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) std::abort();
    char byte;
    if (::recv(fd, &byte, 1, 0) != 1) std::abort();
    ::close(fd);
}

void post_and_close(std::uint16_t port, const std::string& token) {
    const std::string host = "127.0.0.1:" + std::to_string(port);
    const std::string body =
        R"({"schema":"vorlix-xverse-import","version":1,"blockchain":"bitcoin","inscriptions":[]})";
    const std::string request = "POST /import HTTP/1.1\r\nHost: " + host + "\r\nOrigin: http://" + host +
                                "\r\nX-Vorlix-Token: " + token +
                                "\r\nContent-Type: application/json\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) std::abort();
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    char answer[256];
    while (::recv(fd, answer, sizeof answer, 0) > 0) {
    }
    ::close(fd);
}

class FakeChrome {
public:
    FakeChrome() {
        char pattern[] = "/tmp/zantro-bench-chrome-XXXXXX";
        m_folder = ::mkdtemp(pattern);
        m_pipe = m_folder / "urls";
        ::mkfifo(m_pipe.c_str(), 0600);
        std::ofstream(m_folder / "google-chrome") << "#!/bin/sh\nprintf '%s\\n' \"$1\" > '" << m_pipe.string()
                                                   << "'\n";
        ::chmod((m_folder / "google-chrome").c_str(), 0755);
        ::setenv("PATH", (m_folder.string() + ":/usr/bin:/bin").c_str(), 1);
    }
    ~FakeChrome() { std::filesystem::remove_all(m_folder); }
    // Opening the pipe can meet the end of an earlier writer; read until a
    // line comes.
    std::string next_url() {
        std::string url;
        while (url.empty()) {
            std::ifstream in(m_pipe);
            std::getline(in, url);
        }
        return url;
    }

private:
    std::filesystem::path m_folder;
    std::filesystem::path m_pipe;
};

void BM_StartCommandToFirstByte(benchmark::State& state) {
    FakeChrome chrome;
    for (auto _ : state) {
        auto status = wallet_import::start_wallet_bridge([](const nlohmann::json&, std::string_view) { return true; },
                                                         {.tag = wallet_import::WalletBridgeKind::Tag::xverse});
        if (!status) {
            std::fprintf(stderr, "%s\n", status.error().c_str());
            std::abort();
        }
        const std::string url = chrome.next_url();
        const auto port = static_cast<std::uint16_t>(std::stoi(url.substr(17, url.find('/', 17) - 17)));
        first_byte(port, "127.0.0.1:" + std::to_string(port));
        state.PauseTiming();
        post_and_close(port, url.substr(url.find('#') + 1, 36));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartCommandToFirstByte)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();

// What the stand-in Chrome alone costs: start it and read back its address.
void BM_FakeChromeAlone(benchmark::State& state) {
    FakeChrome chrome;
    for (auto _ : state) {
        if (!platform::launch_chrome("https://example.org/")) std::abort();
        benchmark::DoNotOptimize(chrome.next_url());
    }
}
BENCHMARK(BM_FakeChromeAlone)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();

void BM_BareBeastBindAndGet(benchmark::State& state) {
    for (auto _ : state) {
        auto server = std::make_unique<fakes::HttpServer>();
        server->route("/", {.status = 200, .body = "<!doctype html>"});
        first_byte(server->port(), "127.0.0.1:" + std::to_string(server->port()));
        state.PauseTiming();
        server.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BareBeastBindAndGet)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratio("BM_StartCommandToFirstByte", "BM_BareBeastBindAndGet");
    reporter.print_ratio("BM_FakeChromeAlone", "BM_BareBeastBindAndGet");
    return 0;
}
