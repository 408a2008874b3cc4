// Synchronous commands run on the serial IPC thread, not on the main loop:
// while a slow synchronous body runs, the main loop keeps firing timers and
// delivering what other threads hand to it, and the calls answer in order.
#include "app/dispatcher.h"
#include "shell/main_thread.h"
#include "shell/serial_queue.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace zantro;
using namespace std::chrono_literals;

class RecordingSink final : public ReplySink {
public:
    explicit RecordingSink(std::function<void(nlohmann::json)> on_reply) : m_on_reply(std::move(on_reply)) {}
    void resolve(ReplyValue value) override { m_on_reply(nlohmann::json(value)); }
    void reject(std::string error) override { m_on_reply(nlohmann::json{{"error", error}}); }

private:
    std::function<void(nlohmann::json)> m_on_reply;
};

TEST(ZantroShellIpc, MainLoopKeepsRunningWhileASynchronousBodyRuns) {
    auto dispatcher = std::make_shared<app::Dispatcher>();
    std::atomic<bool> body_running{false};
    // The body runs until the main loop has shown it keeps going: ten ticks
    // and one event from another thread, all while the body runs (a minute at
    // most, so a stuck loop fails the checks below instead of hanging).
    std::atomic<bool> release_body{false};
    dispatcher->add_body("opensea_key_status", [&](const app::CommandArgs&, const AppHandle&) -> Result<nlohmann::json> {
        body_running = true;
        for (int i = 0; i < 6000 && !release_body; ++i) std::this_thread::sleep_for(10ms);
        body_running = false;
        return nlohmann::json(true);
    });
    dispatcher->add_body("opensea_delete_key",
                         [](const app::CommandArgs&, const AppHandle&) -> Result<nlohmann::json> { return nlohmann::json(); });
    InvokeHandler handler = app::Dispatcher::make_handler(dispatcher);
    auto app = std::make_shared<AppHandle>();

    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    struct Observed {
        int ticks_while_body_runs = 0;
        bool event_during_body = false;
        std::atomic<bool>* running = nullptr;
        std::atomic<bool>* release = nullptr;
        std::vector<std::string> replies;  // in the order they reached the main loop
    } observed;
    observed.running = &body_running;
    observed.release = &release_body;

    guint timer = g_timeout_add(
        10,
        [](gpointer data) -> gboolean {
            auto* seen = static_cast<Observed*>(data);
            if (seen->running->load()) ++seen->ticks_while_body_runs;
            if (seen->ticks_while_body_runs >= 10 && seen->event_during_body) *seen->release = true;
            return G_SOURCE_CONTINUE;
        },
        &observed);

    shell::SerialQueue ipc("test-ipc");
    auto send = [&](const char* name) {
        auto sink = std::make_shared<RecordingSink>([&, name = std::string(name)](nlohmann::json) {
            shell::post_to_main([&, name] {
                observed.replies.push_back(name);
                if (observed.replies.size() == 2) g_main_loop_quit(loop);
            });
        });
        ipc.post([&, name, sink] {
            CommandMessage message{name, nlohmann::json::object(), ReplyChannel(name, sink), app};
            ASSERT_TRUE(handler(message));
        });
    };
    send("opensea_key_status");
    send("opensea_delete_key");
    std::thread events([&] {
        for (int i = 0; i < 6000 && !body_running; ++i) std::this_thread::sleep_for(10ms);
        shell::post_to_main([&] { observed.event_during_body = body_running.load(); });
    });

    g_main_loop_run(loop);
    events.join();
    g_source_remove(timer);
    g_main_loop_unref(loop);

    EXPECT_GE(observed.ticks_while_body_runs, 10);
    EXPECT_TRUE(observed.event_during_body);
    EXPECT_EQ(observed.replies, (std::vector<std::string>{"opensea_key_status", "opensea_delete_key"}));
}

}  // namespace
