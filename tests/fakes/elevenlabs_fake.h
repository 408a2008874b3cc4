// A fake ElevenLabs API on 127.0.0.1: /v1/user answers an account, every
// other path 404 until a test gives it an answer (an error status, a
// redirect, an exact body size, a slow or cut-off body). Every request is
// recorded with its headers and body.
#pragma once

#include "fakes/http_server.h"

#include <string>
#include <vector>

namespace zantro::fakes {

class ElevenLabsFake {
public:
    ElevenLabsFake() {
        m_server.route("/v1/user", FakeResponse{200, R"({"user_id":"user-1","subscription":{"tier":"free"}})",
                                                {{"Content-Type", "application/json"}}});
    }
    std::string base_url() const { return m_server.base_url(); }
    // From now on, requests whose path (without the query) equals `path` get `response`.
    void answer(const std::string& path, FakeResponse response) { m_server.route(path, std::move(response)); }
    std::vector<RecordedRequest> requests() const { return m_server.requests(); }

private:
    HttpServer m_server;
};

}  // namespace zantro::fakes
