// http::send alone, bare, against the fake OpenSea server (the one the
// market bench runs as a program, here in this process on its own thread),
// with the request opensea_collection_stats sends:
//   - back to back on one thread;
//   - after an idle gap on the same thread (the page's calls leave the
//     blocking pool idle between exchanges);
//   - on a worker thread woken through a condition variable after the same
//     gap, as a blocking pool thread is.
// Rounds alternate the three ways so that a load change on the machine hits
// them alike; prints the medians and their ratios to back to back.
//   build/bench/http_exchange_bench [calls per round] [gap ms] [rounds]
#include "common/http_client.h"
#include "fakes/opensea_fake.h"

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
    const zantro::fakes::OpenSeaFake fake;
    g_base = fake.base_url();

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
    return 0;
}
