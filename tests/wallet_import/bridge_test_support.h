// Test helpers for the loopback bridges: a raw-socket HTTP client that sends
// exactly the bytes it is given (no header repair), a clock tests move
// forward, a recorder of emitted events, a fake Chrome on PATH that records
// its arguments, and a session started straight from a handler.
#pragma once

#include "wallet_import/loopback_bridge.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zantro::testing {

struct RawResponse {
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;  // as received, in order
    std::string body;
    bool received = false;  // a whole response arrived
};

inline int connect_loopback(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    timeval limit{.tv_sec = 10, .tv_usec = 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    return fd;
}

// True once a connection to the port is refused; waits up to `limit`.
inline bool port_refuses(std::uint16_t port, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        const int fd = connect_loopback(port);
        if (fd < 0) return true;
        ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

inline bool send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// Reads one response: the header, then Content-Length bytes of body.
inline RawResponse read_response(int fd) {
    RawResponse response;
    std::string data;
    char chunk[65536];
    std::size_t header_end = std::string::npos;
    std::size_t body_length = 0;
    while (true) {
        if (header_end == std::string::npos) {
            header_end = data.find("\r\n\r\n");
            if (header_end != std::string::npos) {
                std::istringstream lines(data.substr(0, header_end));
                std::string line;
                std::getline(lines, line);
                response.status = std::atoi(line.substr(9, 3).c_str());
                while (std::getline(lines, line)) {
                    if (!line.empty() && line.back() == '\r') line.pop_back();
                    const auto colon = line.find(':');
                    std::string value = line.substr(colon + 1);
                    if (!value.empty() && value.front() == ' ') value.erase(0, 1);
                    if (line.substr(0, colon) == "Content-Length") body_length = std::stoull(value);
                    response.headers.emplace_back(line.substr(0, colon), value);
                }
            }
        }
        if (header_end != std::string::npos && data.size() >= header_end + 4 + body_length) {
            response.body = data.substr(header_end + 4, body_length);
            response.received = true;
            return response;
        }
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got <= 0) return response;
        data.append(chunk, static_cast<std::size_t>(got));
    }
}

// Sends `request` on a new connection and reads one response.
inline RawResponse http_exchange(std::uint16_t port, std::string_view request) {
    const int fd = connect_loopback(port);
    if (fd < 0) return {};
    RawResponse response;
    if (send_all(fd, request)) response = read_response(fd);
    ::close(fd);
    return response;
}

inline std::string header_value(const RawResponse& response, std::string_view name) {
    for (const auto& [key, value] : response.headers) {
        if (key == name) return value;
    }
    return {};
}

// A GET with the given host line (empty: no Host header).
inline std::string get_request(std::string_view target, std::string_view host) {
    std::string request = "GET " + std::string(target) + " HTTP/1.1\r\n";
    if (!host.empty()) request += "Host: " + std::string(host) + "\r\n";
    return request + "Connection: close\r\n\r\n";
}

struct PostOptions {
    std::optional<std::string> origin;        // default: the bridge's origin
    std::string token_header = "X-Vorlix-Token";
    std::optional<std::string> token;         // default: the bridge's token
    std::optional<std::string> content_type = "application/json";
    std::optional<std::string> content_length;  // default: the body's size
    bool send_body = true;
    std::string target = "/import";
};

inline std::string post_request(const wallet_import::BridgeIdentity& bridge, std::string_view body,
                                const PostOptions& options = {}) {
    std::string request = "POST " + options.target + " HTTP/1.1\r\nHost: " + bridge.host + "\r\n";
    const std::string origin = options.origin.value_or(bridge.origin);
    if (!origin.empty()) request += "Origin: " + origin + "\r\n";
    const std::string token = options.token.value_or(bridge.token);
    if (!token.empty()) request += options.token_header + ": " + token + "\r\n";
    if (options.content_type) request += "Content-Type: " + *options.content_type + "\r\n";
    const std::string length = options.content_length.value_or(std::to_string(body.size()));
    if (!length.empty()) request += "Content-Length: " + length + "\r\n";
    request += "Connection: close\r\n\r\n";
    if (options.send_body) request += body;
    return request;
}

// "now" that tests move forward.
class ManualClock {
public:
    wallet_import::SteadyClock source() {
        return [this] { return std::chrono::steady_clock::now() + m_offset.load(); };
    }
    void advance(std::chrono::milliseconds by) { m_offset = m_offset.load() + by; }

private:
    std::atomic<std::chrono::milliseconds> m_offset{std::chrono::milliseconds(0)};
};

class EventRecorder {
public:
    wallet_import::EmitImport emit(bool succeeds = true) {
        return [this, succeeds](const nlohmann::json& payload, std::string json_text) {
            if (!succeeds) return false;
            std::lock_guard lock(m_mutex);
            // What the page gets: the text when there is one (`payload` is
            // then only its top level).
            m_payloads.push_back(json_text.empty() ? payload : nlohmann::json::parse(json_text));
            m_texts.push_back(std::move(json_text));
            m_changed.notify_all();
            return true;
        };
    }
    std::vector<nlohmann::json> payloads() const {
        std::lock_guard lock(m_mutex);
        return m_payloads;
    }
    // The JSON text handed on with each payload (empty when there was none).
    std::vector<std::string> texts() const {
        std::lock_guard lock(m_mutex);
        return m_texts;
    }
    bool wait_for(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] { return m_payloads.size() >= count; });
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<nlohmann::json> m_payloads;
    std::vector<std::string> m_texts;
};

// Binds a bridge and serves it with `handler` on its own thread.
inline wallet_import::BridgeIdentity start_test_session(
    const std::function<std::unique_ptr<wallet_import::BridgeHandler>(const wallet_import::BridgeIdentity&)>&
        make_handler,
    wallet_import::SessionRules rules) {
    auto bound = wallet_import::bind_bridge();
    EXPECT_TRUE(bound);
    wallet_import::BridgeIdentity identity = bound->identity;
    EXPECT_TRUE(wallet_import::start_session_thread(std::move(bound->server), make_handler(identity), std::move(rules)));
    return identity;
}

// A folder put first on PATH for the test's life, holding executables that
// record their arguments (one line with the count, then one per argument) in
// <folder>/<name>.log.
class FakePrograms {
public:
    FakePrograms() {
        char pattern[] = "/tmp/zantro-fake-bin-XXXXXX";
        m_folder = ::mkdtemp(pattern);
        const char* path = std::getenv("PATH");
        m_saved_path = path ? path : "";
        set_path(m_folder.string() + ":" + m_saved_path);
    }
    ~FakePrograms() {
        ::setenv("PATH", m_saved_path.c_str(), 1);
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    // Replaces PATH for the rest of the test (the saved one comes back).
    static void set_path(const std::string& path) { ::setenv("PATH", path.c_str(), 1); }
    const std::filesystem::path& folder() const { return m_folder; }

    // A recording program `name`, with `extra` shell lines run after it logs.
    std::filesystem::path add(const std::string& name, const std::string& extra = {},
                              std::optional<std::filesystem::path> folder = {}) {
        const std::filesystem::path where = folder.value_or(m_folder);
        std::filesystem::create_directories(where);
        const std::filesystem::path program = where / name;
        const std::filesystem::path log = m_folder / (name + ".log");
        std::ofstream(program) << "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } >> '"
                               << log.string() << "'\n"
                               << extra << "\n";
        ::chmod(program.c_str(), 0755);
        return program;
    }
    // The lines logged by `name` so far, waiting up to `limit` for at least
    // `lines`.
    std::vector<std::string> log(const std::string& name, std::size_t lines = 1,
                                 std::chrono::milliseconds limit = std::chrono::seconds(5)) const {
        const auto until = std::chrono::steady_clock::now() + limit;
        std::vector<std::string> found;
        do {
            found.clear();
            std::ifstream in(m_folder / (name + ".log"));
            for (std::string line; std::getline(in, line);) found.push_back(line);
            if (found.size() >= lines) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (std::chrono::steady_clock::now() < until);
        return found;
    }

private:
    std::filesystem::path m_folder;
    std::string m_saved_path;
};

// The port and token of a bridge URL "http://127.0.0.1:<port>/#<token>...".
inline wallet_import::BridgeIdentity identity_from_url(const std::string& url) {
    wallet_import::BridgeIdentity identity;
    const std::string prefix = "http://127.0.0.1:";
    const auto slash = url.find('/', prefix.size());
    identity.port = static_cast<std::uint16_t>(std::stoi(url.substr(prefix.size(), slash - prefix.size())));
    identity.host = "127.0.0.1:" + std::to_string(identity.port);
    identity.origin = "http://" + identity.host;
    identity.token = url.substr(slash + 2, 36);
    return identity;
}

}  // namespace zantro::testing
