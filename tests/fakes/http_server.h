// A small HTTP/1.1 server on 127.0.0.1 (Boost.Beast) for tests: answers
// canned responses by request path, optionally after a delay, and records
// every request it received. Runs on its own thread from construction to
// destruction; routes may be changed while it runs.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace zantro::fakes {

struct FakeResponse {
    unsigned status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    std::chrono::milliseconds delay{0};  // before the response is written
    bool chunked = false;                // no Content-Length: the size shows only while reading
    // Mid-body faults: after the headers and the first `body_pause_at` bytes
    // of the body, wait `body_pause`, then either send the rest or, with
    // `cut_off`, close the connection although the declared length is not met.
    std::size_t body_pause_at = 0;
    std::chrono::milliseconds body_pause{0};
    bool cut_off = false;
    // Sends the head (with the whole body's Content-Length) and this many
    // body bytes, then keeps the connection open without another byte.
    std::optional<std::size_t> stall_after_bytes;
    // When set, the response waits (after `delay`) until this is ready, so a
    // test decides when a request in flight is answered.
    std::shared_future<void> hold;
};

struct RecordedRequest {
    std::string method;
    std::string target;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

class HttpServer {
public:
    HttpServer();
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    unsigned short port() const;
    std::string base_url() const;  // "http://127.0.0.1:<port>"

    // Paths without a route go to the fallback, or are answered 404.
    void route(const std::string& path, FakeResponse response);
    // Answers every request that no route names; it is called on the
    // server's thread with the request already recorded.
    void fallback(std::function<FakeResponse(const RecordedRequest&)> answer);
    std::vector<RecordedRequest> requests() const;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

}  // namespace zantro::fakes
