// http::send alone, bare, against the fake OpenSea program (the one the
// market bench runs), with the request opensea_collection_stats sends:
//   - back to back on one thread;
//   - after an idle gap on the same thread (the page's calls leave the
//     blocking pool idle between exchanges);
//   - on a worker thread woken through a condition variable after the same
//     gap, as a blocking pool thread is.
// Rounds alternate the three ways so that a load change on the machine hits
// them alike; prints the medians and their ratios to back to back.
//   build/bench/http_exchange_bench [calls per round] [gap ms] [rounds]
#include "common/http_client.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Fake {
    pid_t pid = -1;
    int stdin_fd = -1;  // the fake serves until its standard input closes
    std::string base;
};

Fake start_fake() {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) std::abort();
    Fake fake;
    fake.pid = fork();
    if (fake.pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[1]);
        close(out[0]);
        execl(ZANTRO_BENCH_FAKE_OPENSEA, ZANTRO_BENCH_FAKE_OPENSEA, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    fake.stdin_fd = in[1];
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') fake.base += c;
    close(out[0]);
    if (fake.base.empty()) {
        std::fprintf(stderr, "%s did not start\n", ZANTRO_BENCH_FAKE_OPENSEA);
        std::exit(1);
    }
    return fake;
}

std::string g_base;
int g_next = 0;

double exchange_ms() {
    using namespace zantro;
    const http::Request request{
        .url = g_base + "/api/v2/collections/bench-" + std::to_string(g_next++) + "/stats",
        .headers = {{"x-api-key", "bench-key-12345678"}, {"accept", "application/json"}},
        .timeout = std::chrono::milliseconds(30'000),
        .max_response_bytes = 1 << 20,
        .follow_redirects = false,
        .on_head = [](const http::Response& head) { return head.status >= 200 && head.status <= 299; },
    };
    const auto start = Clock::now();
    auto response = http::send(request);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!response) {
        std::fprintf(stderr, "exchange failed: %s\n", response.error().c_str());
        std::exit(1);
    }
    return ms;
}

void idle(double gap_ms) {
    std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long>(gap_ms * 1000)));
}

// A thread that sleeps on a condition variable until handed an exchange.
class Worker {
public:
    Worker() : m_thread([this] { run(); }) {}
    ~Worker() {
        {
            std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_cv.notify_all();
        m_thread.join();
    }
    double exchange() {
        std::unique_lock lock(m_mutex);
        m_go = true;
        m_done = false;
        m_cv.notify_all();
        m_cv.wait(lock, [this] { return m_done; });
        return m_ms;
    }

private:
    void run() {
        std::unique_lock lock(m_mutex);
        while (true) {
            m_cv.wait(lock, [this] { return m_go || m_quit; });
            if (m_quit) return;
            m_go = false;
            lock.unlock();
            const double ms = exchange_ms();
            lock.lock();
            m_ms = ms;
            m_done = true;
            m_cv.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_go = false, m_done = false, m_quit = false;
    double m_ms = 0;
    std::thread m_thread;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int calls = argc > 1 ? std::atoi(argv[1]) : 300;
    const double gap_ms = argc > 2 ? std::atof(argv[2]) : 2.5;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
    const Fake fake = start_fake();
    g_base = fake.base;

    for (int i = 0; i < 50; ++i) exchange_ms();  // warm-up
    std::vector<double> hot, gap, woken;
    Worker worker;
    for (int round = 0; round < rounds; ++round) {
        for (int i = 0; i < calls; ++i) hot.push_back(exchange_ms());
        for (int i = 0; i < calls; ++i) {
            idle(gap_ms);
            gap.push_back(exchange_ms());
        }
        for (int i = 0; i < calls; ++i) {
            idle(gap_ms);
            woken.push_back(worker.exchange());
        }
    }
    const double base = median(hot);
    std::printf("http::send back to back                        %.3f ms\n", base);
    std::printf("http::send after %.1f ms idle, same thread      %.3f ms  ratio %.2f\n", gap_ms, median(gap),
                median(gap) / base);
    std::printf("http::send after %.1f ms idle, woken worker     %.3f ms  ratio %.2f\n", gap_ms, median(woken),
                median(woken) / base);

    close(fake.stdin_fd);
    waitpid(fake.pid, nullptr, 0);
    return 0;
}
