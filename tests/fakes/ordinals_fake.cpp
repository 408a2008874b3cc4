/*
 * Two servers share one callback, serve(), and one map of inscriptions; the path prefix passed in
 * tells it which server was asked. An inscription added once is therefore available at both, while
 * a replaced answer is registered at one server alone. Both callbacks read the map under m_mutex,
 * as add_inscription() writes it.
 */
#include "fakes/ordinals_fake.h"

#include <nlohmann/json.hpp>

namespace zantro::fakes {
namespace {

constexpr std::string_view kServicePrefix = "/api/inscription/";
constexpr std::string_view kContentPrefix = "/content/";
constexpr std::string_view kControlPrefix = "/__fake/";

// Keeps whole targets with their query, so a reader can tell a raw=1 request from an embed=1 one.
nlohmann::json targets(const std::vector<RecordedRequest>& requests) {
    auto out = nlohmann::json::array();
    for (const auto& request : requests) {
        if (!request.target.starts_with(kControlPrefix)) out.push_back(request.target);
    }
    return out;
}

}  // namespace

OrdinalsFake::OrdinalsFake() {
    m_service.fallback([this](const RecordedRequest& request) { return serve(request, kServicePrefix); });
    m_content.fallback([this](const RecordedRequest& request) { return serve(request, kContentPrefix); });
}

std::string OrdinalsFake::default_page(const std::string& id) {
    return "<!doctype html><html><head><title>" + id +
           "</title></head><body style=\"margin:0;background:#2a9d8f\"></body></html>";
}

void OrdinalsFake::add_inscription(const std::string& id, std::string content, std::string content_type,
                                   std::string page) {
    std::lock_guard lock(m_mutex);
    // Adding an id again replaces all three parts, and an omitted page falls back to the default
    // instead of keeping the earlier one.
    m_inscriptions[id] = {std::move(content), std::move(content_type), page.empty() ? default_page(id) : page};
}

void OrdinalsFake::answer_service(const std::string& id, FakeResponse response) {
    m_service.route(std::string(kServicePrefix) + id, std::move(response));
}

void OrdinalsFake::answer_content(const std::string& id, FakeResponse response) {
    m_content.route(std::string(kContentPrefix) + id, std::move(response));
}

std::string OrdinalsFake::requests_json() const {
    return nlohmann::json{{"service", targets(m_service.requests())}, {"content", targets(m_content.requests())}}.dump();
}

FakeResponse OrdinalsFake::serve(const RecordedRequest& request, std::string_view prefix) {
    const std::string& target = request.target;
    // Checked before the prefix, so both servers answer it, and compared with the whole target, so
    // a query added to it does not match.
    if (target == std::string(kControlPrefix) + "requests") {
        return {.body = requests_json(), .headers = {{"Content-Type", "application/json"}}};
    }
    const auto query_at = target.find('?');
    const std::string path = target.substr(0, query_at);
    const std::string query = query_at == std::string::npos ? std::string() : target.substr(query_at + 1);
    if (request.method != "GET" || !path.starts_with(prefix)) return {.status = 404, .body = "not found"};
    std::lock_guard lock(m_mutex);
    // What follows the prefix is the id: "/content/abc" looks up "abc". An unknown id gives 404
    // before the query is judged.
    const auto found = m_inscriptions.find(path.substr(prefix.size()));
    if (found == m_inscriptions.end()) return {.status = 404, .body = "not found"};
    // A reference into the map, valid because the lock is held until the reply has copied the
    // strings.
    const Inscription& inscription = found->second;
    if (prefix == kServicePrefix && query == "embed=1") {
        return {.body = inscription.page, .headers = {{"Content-Type", "text/html; charset=utf-8"}}};
    }
    // The service takes only these two exact queries, so even "raw=1&x=2" gives 400; the content
    // server ignores the query and goes straight to the raw content.
    if (prefix == kServicePrefix && query != "raw=1") return {.status = 400, .body = "raw=1 or embed=1"};
    return {.body = inscription.content, .headers = {{"Content-Type", inscription.content_type}}};
}

}  // namespace zantro::fakes
