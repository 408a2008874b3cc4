// A small driver for the browser tests of the bridge pages: runs one start
// command through the real dispatcher (Chrome is whatever PATH finds; tests
// put a recording one first) and prints, one JSON line each, the command's
// reply and every event the bridge emits. Lives until its standard input
// closes.
//   zantro-bridge-harness <command> <json arguments>
#include "app/dispatcher.h"
#include "app/subsystem_commands.h"
#include "common/command_message.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>

namespace {

std::mutex g_output;

void print_line(const nlohmann::json& line) {
    std::lock_guard lock(g_output);
    std::cout << line.dump() << std::endl;
}

class PrintingSink : public zantro::ReplySink {
public:
    void resolve(zantro::ReplyValue value) override { print_line({{"reply", nlohmann::json(value)}}); }
    void reject(std::string error) override { print_line({{"error", std::move(error)}}); }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zantro-bridge-harness <command> <json arguments>\n");
        return 2;
    }
    zantro::app::Dispatcher dispatcher;
    zantro::app::register_subsystem_commands(dispatcher);
    auto app = std::make_shared<zantro::AppHandle>();
    app->emit = [](std::string_view event, nlohmann::json payload) {
        print_line({{"event", event}, {"payload", std::move(payload)}});
    };
    zantro::CommandMessage message;
    message.name = argv[1];
    message.payload = nlohmann::json::parse(argv[2]);
    message.reply = zantro::ReplyChannel(message.name, std::make_shared<PrintingSink>());
    message.app = app;
    if (!dispatcher.dispatch_invoke(message)) print_line({{"error", "unknown command"}});
    for (std::string line; std::getline(std::cin, line);) {
    }
    // Input closed: the test is over, whether or not the session has ended.
    // A session still waiting for its page is not waited for (destroying the
    // dispatcher would join it until its deadline), so a failed test never
    // leaves a harness holding the test run's output open.
    std::cout.flush();
    std::_Exit(0);
}
