/*
 * Plays the inscription steps prepare, plan, commit/build, commit/finalize and reveal over a local
 * HTTP server. All of it hangs on the server's fallback, so a route set with answer() takes
 * precedence over both the built-in reply and a pending answer_once(). A prepare request stores a
 * job under a new id, and later build and reveal requests use that id to find the destination and
 * quantity. Test threads change the settings while the server's thread reads them, so m_mutex
 * guards the jobs, one-time answers and build settings.
 */
#include "fakes/inscribe_fake.h"

#include "platform/child_process.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>

namespace zantro::fakes {
namespace {

constexpr std::string_view kPrefix = "/api/inscribe/";

FakeResponse json_answer(unsigned status, const nlohmann::json& body) {
    return FakeResponse{.status = status, .body = body.dump(), .headers = {{"Content-Type", "application/json"}}};
}

// Compares names without regard to case, as HTTP requires, and returns the first match, or an
// empty string when the header is absent.
std::string header_of(const RecordedRequest& request, std::string_view name) {
    for (const auto& [key, value] : request.headers) {
        if (key.size() == name.size() && std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
            })) {
            return value;
        }
    }
    return {};
}

// The "destination" field and the number of "content" parts of a prepare form.
std::pair<std::string, int> form_fields(const std::string& body, const std::string& type) {
    // Everything after the first '=' is taken as the boundary, so "multipart/form-data;
    // boundary=abc" gives the delimiter "--abc".
    const std::string boundary = "--" + type.substr(type.find('=') + 1);
    std::string destination;
    int contents = 0;
    for (std::size_t at = body.find(boundary); at != std::string::npos;) {
        const std::size_t start = at + boundary.size();
        const std::size_t next = body.find(boundary, start);
        const std::string part = body.substr(start, next == std::string::npos ? std::string::npos : next - start);
        const std::size_t head_end = part.find("\r\n\r\n");
        // The piece after the closing delimiter has no blank line, so it is passed over.
        if (head_end != std::string::npos) {
            const std::string head = part.substr(0, head_end);
            if (head.find("name=\"content\"") != std::string::npos) ++contents;
            if (head.find("name=\"destination\"") != std::string::npos) {
                destination = part.substr(head_end + 4);
                // The line break before the next delimiter belongs to the delimiter, not to the
                // value.
                if (destination.ends_with("\r\n")) destination.resize(destination.size() - 2);
            }
        }
        at = next;
    }
    return {destination, contents};
}

}  // namespace

InscribeFake::InscribeFake() {
    // The handler captures this, so the object has to stay at the same address while the server
    // runs.
    m_server.fallback([this](const RecordedRequest& request) { return serve(request); });
}

void InscribeFake::answer(const std::string& step, FakeResponse response) {
    m_server.route(std::string(kPrefix) + step, std::move(response));
}

void InscribeFake::answer_once(const std::string& step, FakeResponse response) {
    std::lock_guard lock(m_mutex);
    // One answer is kept per step; a second call before the step is requested replaces the first.
    m_once[step] = std::move(response);
}

void InscribeFake::set_build(std::string psbt, long long total_sats) {
    std::lock_guard lock(m_mutex);
    m_psbt = std::move(psbt);
    m_total_sats = total_sats;
}

void InscribeFake::build_psbts_with(std::filesystem::path node, std::filesystem::path script) {
    std::lock_guard lock(m_mutex);
    m_psbt_builder = std::make_pair(std::move(node), std::move(script));
}

FakeResponse InscribeFake::serve(const RecordedRequest& request) {
    if (request.method == "GET" && request.target == "/__fake/requests") {
        nlohmann::json steps = nlohmann::json::array();
        // serve() may call requests(), which takes the server's mutex, because the server runs the
        // fallback after releasing it.
        for (const RecordedRequest& seen : m_server.requests()) {
            // The control requests are recorded like any other, so they are filtered out to leave
            // the steps alone.
            if (seen.target.starts_with("/__fake/")) continue;
            steps.push_back({{"target", seen.target}, {"contentType", header_of(seen, "Content-Type")}, {"body", seen.body}});
        }
        return json_answer(200, steps);
    }
    // {"step", "status", "error"}: the step's next request fails with that answer.
    if (request.method == "POST" && request.target == "/__fake/fail-next") {
        // With exceptions turned off, malformed input yields a discarded value, which fails the
        // is_object() test and is answered 400.
        const auto order = nlohmann::json::parse(request.body, nullptr, false);
        if (!order.is_object() || !order.contains("step")) return json_answer(400, {{"ok", false}, {"error", "Bad order."}});
        answer_once(order.value("step", ""), json_answer(order.value("status", 500u),
                                                         {{"ok", false}, {"error", order.value("error", "Failed.")}}));
        return json_answer(200, {{"ok", true}});
    }
    if (request.method != "POST" || !request.target.starts_with(kPrefix)) {
        return json_answer(404, {{"ok", false}, {"error", "Not found."}});
    }
    const std::string step = request.target.substr(kPrefix.size());
    {
        // Checked before the request is validated, so a one-time answer is used up even by a
        // malformed request. The lock is confined to this block because the steps below take the
        // same mutex again.
        std::lock_guard lock(m_mutex);
        if (const auto once = m_once.find(step); once != m_once.end()) {
            FakeResponse response = std::move(once->second);
            m_once.erase(once);
            return response;
        }
    }
    const std::string type = header_of(request, "Content-Type");
    if (step == "prepare") {
        if (!type.starts_with("multipart/form-data; boundary=")) {
            return json_answer(400, {{"ok", false}, {"error", "Expected form data."}});
        }
        std::lock_guard lock(m_mutex);
        // Room for 32 hexadecimal digits and the terminating null; a counter value of 10 becomes
        // 31 zeros followed by "a".
        char id[33];
        std::snprintf(id, sizeof id, "%032x", ++m_jobs);
        const auto [destination, contents] = form_fields(request.body, type);
        // A form without content parts still counts as one item, so the quantity is at least 1.
        m_prepared[id] = Job{.destination = destination.empty() ? "bc1pdestination" : destination, .quantity = std::max(contents, 1)};
        return json_answer(200, {{"ok", true}, {"inscribeId", std::string(id)}});
    }
    const auto body = nlohmann::json::parse(request.body, nullptr, false);
    if (type != "application/json" || body.is_discarded() || !body.is_object()) {
        return json_answer(400, {{"ok", false}, {"error", "Expected JSON."}});
    }
    if (step == "plan") {
        return json_answer(200, {{"ok", true}, {"quantity", body.value("items", nlohmann::json::array()).size()}});
    }
    const std::string inscribe_id = body.value("inscribeId", "");
    std::unique_lock lock(m_mutex);
    const auto prepared = m_prepared.find(inscribe_id);
    // An unknown id is not refused: it gets a stand-alone job with the default destination. The
    // job is copied, so it stays usable once the lock is released.
    const Job job = prepared != m_prepared.end() ? prepared->second : Job{.destination = "bc1pdestination"};
    if (step == "commit/build") {
        // Each item costs its service fee, postage and reveal share; the
        // commit fee is what the set total leaves for one item.
        const long long items = job.quantity;
        const long long service = 1'000 * items, postage = 546 * items, reveal = 3'000 * items;
        // 4,546 is one item's 1,000 + 546 + 3,000, so a single item costs exactly m_total_sats.
        // With m_total_sats at 10,000 the commit fee is 5,454, and three items total 5,454 +
        // 13,638 = 19,092.
        const long long commit = m_total_sats - 4'546;
        const long long total = commit + service + postage + reveal;
        nlohmann::json reply = {{"ok", true},
                                {"inscribeId", inscribe_id},
                                {"psbt", m_psbt},
                                {"signInputs", {{body.value("paymentAddress", ""), {0}}}},
                                {"paymentAddress", body.value("paymentAddress", "")},
                                {"destination", job.destination},
                                {"quantity", items},
                                {"totalSats", total},
                                {"actualCommitFee", commit},
                                {"estimatedRevealFee", reveal},
                                {"serviceFeeSats", service},
                                {"postageTotal", postage}};
        if (m_psbt_builder) {
            // Copied while the lock is held, which is then released so that a test thread calling
            // a setter does not wait up to 30 seconds for the child.
            const auto builder = *m_psbt_builder;
            lock.unlock();
            auto built = platform::run_child({
                .program = builder.first,
                .arguments = {builder.second.string()},
                .input = nlohmann::json{{"inscribeId", inscribe_id},
                                        {"paymentAddress", body.value("paymentAddress", "")},
                                        {"paymentPublicKey", body.value("paymentPublicKey", "")},
                                        {"totalSats", total},
                                        {"serviceFeeSats", service},
                                        {"commitOutputValue", reveal + postage}}
                             .dump(),
                .deadline = std::chrono::seconds(30),
            });
            // A failed start, an abnormal end, a nonzero exit code and output that is not a JSON
            // object all lead to the same 400 answer.
            const auto made = built && built->end == platform::ChildEnd::exited && built->exit_code == 0
                                  ? nlohmann::json::parse(built->output, nullptr, false)
                                  : nlohmann::json();
            if (!made.is_object()) {
                return json_answer(400, {{"ok", false}, {"error", "Payment key does not match the payment address."}});
            }
            // Fields from the child's output overwrite those of the same name, and the remaining
            // fields keep the values computed above.
            reply.update(made);
        }
        return json_answer(200, reply);
    }
    if (step == "commit/finalize") return json_answer(200, {{"ok", true}, {"txid", kCommitTxid}});
    if (step == "reveal") {
        nlohmann::json ids = nlohmann::json::array();
        // Ids count from 0 on one transaction: a job of two items gets the reveal txid followed by
        // "i0" and by "i1".
        for (int index = 0; index < job.quantity; ++index) ids.push_back(std::string(kRevealTxid) + "i" + std::to_string(index));
        return json_answer(200, {{"ok", true}, {"inscriptionIds", ids}, {"revealTxid", kRevealTxid}});
    }
    return json_answer(404, {{"ok", false}, {"error", "Unknown step."}});
}

}  // namespace zantro::fakes
