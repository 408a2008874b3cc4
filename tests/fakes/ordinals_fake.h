// Fakes of the two ordinal content servers on 127.0.0.1: the maker's
// inscription service (raw content at /api/inscription/<id>?raw=1, the
// embeddable page at /api/inscription/<id>?embed=1) and the public content
// server (/content/<id>). Each records its requests. A test may make one
// inscription's path answer anything else (an error status, a redirect, a
// body without a length, a declared length that never arrives, a stall).
#pragma once

#include "fakes/http_server.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace zantro::fakes {

class OrdinalsFake {
public:
    OrdinalsFake();

    // Origins, as the endpoint entries "inscriptions" and "ordinals-content"
    // take them.
    std::string service_base() const { return m_service.base_url(); }
    std::string content_base() const { return m_content.base_url(); }

    // Both servers serve `content` as the inscription's raw content with its
    // type; the service's embeddable page is `page` (a plain coloured page
    // when empty).
    void add_inscription(const std::string& id, std::string content, std::string content_type,
                         std::string page = {});

    // From now on every request for that inscription at that server gets
    // `response` (the query is not looked at).
    void answer_service(const std::string& id, FakeResponse response);
    void answer_content(const std::string& id, FakeResponse response);

    std::vector<RecordedRequest> service_requests() const { return m_service.requests(); }
    std::vector<RecordedRequest> content_requests() const { return m_content.requests(); }

    // GET /__fake/requests at either server answers the content requests of
    // both as {"service": [targets], "content": [targets]} (control requests
    // left out), for the program form zantro-fake-ordinals.
    std::string requests_json() const;

    // The embeddable page served when none was given: a full-size square of
    // one colour, so a screenshot of it is easy to recognise.
    static std::string default_page(const std::string& id);

private:
    struct Inscription {
        std::string content;
        std::string content_type;
        std::string page;
    };
    FakeResponse serve(const RecordedRequest& request, std::string_view prefix);

    HttpServer m_service;
    HttpServer m_content;
    std::map<std::string, Inscription> m_inscriptions;  // guarded by m_mutex
    mutable std::mutex m_mutex;
};

}  // namespace zantro::fakes
