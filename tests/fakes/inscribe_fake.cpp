#include "fakes/inscribe_fake.h"

#include "platform/child_process.h"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace zantro::fakes {
namespace {

constexpr std::string_view kPrefix = "/api/inscribe/";

FakeResponse json_answer(unsigned status, const nlohmann::json& body) {
    return FakeResponse{.status = status, .body = body.dump(), .headers = {{"Content-Type", "application/json"}}};
}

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

}  // namespace

InscribeFake::InscribeFake() {
    m_server.fallback([this](const RecordedRequest& request) { return serve(request); });
}

void InscribeFake::answer(const std::string& step, FakeResponse response) {
    m_server.route(std::string(kPrefix) + step, std::move(response));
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
        for (const RecordedRequest& seen : m_server.requests()) {
            if (seen.target == "/__fake/requests") continue;
            steps.push_back({{"target", seen.target}, {"contentType", header_of(seen, "Content-Type")}, {"body", seen.body}});
        }
        return json_answer(200, steps);
    }
    if (request.method != "POST" || !request.target.starts_with(kPrefix)) {
        return json_answer(404, {{"ok", false}, {"error", "Not found."}});
    }
    const std::string step = request.target.substr(kPrefix.size());
    const std::string type = header_of(request, "Content-Type");
    if (step == "prepare") {
        if (!type.starts_with("multipart/form-data; boundary=")) {
            return json_answer(400, {{"ok", false}, {"error", "Expected form data."}});
        }
        std::lock_guard lock(m_mutex);
        char id[33];
        std::snprintf(id, sizeof id, "%032x", ++m_jobs);
        return json_answer(200, {{"ok", true}, {"inscribeId", std::string(id)}});
    }
    const auto body = nlohmann::json::parse(request.body, nullptr, false);
    if (type != "application/json" || body.is_discarded() || !body.is_object()) {
        return json_answer(400, {{"ok", false}, {"error", "Expected JSON."}});
    }
    if (step == "plan") {
        return json_answer(200, {{"ok", true}, {"quantity", body.value("items", nlohmann::json::array()).size()}});
    }
    if (step == "commit/build") {
        std::lock_guard lock(m_mutex);
        const long long service = 1'000, postage = 546, reveal = 3'000;
        const long long commit = m_total_sats - service - postage - reveal;
        std::string psbt = m_psbt;
        if (m_psbt_builder) {
            auto built = platform::run_child({
                .program = m_psbt_builder->first,
                .arguments = {m_psbt_builder->second.string()},
                .input = nlohmann::json{{"inscribeId", body.value("inscribeId", "")},
                                        {"paymentAddress", body.value("paymentAddress", "")},
                                        {"paymentPublicKey", body.value("paymentPublicKey", "")},
                                        {"totalSats", m_total_sats}}
                             .dump(),
                .deadline = std::chrono::seconds(30),
            });
            if (!built || built->end != platform::ChildEnd::exited || built->exit_code != 0) {
                return json_answer(400, {{"ok", false}, {"error", "Payment key does not match the payment address."}});
            }
            psbt = built->output;
        }
        return json_answer(200, {{"ok", true},
                                 {"inscribeId", body.value("inscribeId", "")},
                                 {"psbt", psbt},
                                 {"signInputs", {{body.value("paymentAddress", ""), {0}}}},
                                 {"paymentAddress", body.value("paymentAddress", "")},
                                 {"destination", "bc1pdestination"},
                                 {"quantity", 1},
                                 {"totalSats", m_total_sats},
                                 {"actualCommitFee", commit},
                                 {"estimatedRevealFee", reveal},
                                 {"serviceFeeSats", service},
                                 {"postageTotal", postage}});
    }
    if (step == "commit/finalize") return json_answer(200, {{"ok", true}, {"txid", kCommitTxid}});
    if (step == "reveal") {
        return json_answer(200, {{"ok", true},
                                 {"inscriptionIds", {std::string(kRevealTxid) + "i0"}},
                                 {"revealTxid", kRevealTxid}});
    }
    return json_answer(404, {{"ok", false}, {"error", "Unknown step."}});
}

}  // namespace zantro::fakes
