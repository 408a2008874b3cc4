// A fake of the maker's inscription service on 127.0.0.1: POST
// /api/inscribe/<step> for the five steps as the page drives them. "plan"
// accepts a JSON plan; "prepare" needs a multipart body and answers a fresh
// 32-hex inscribeId; "commit/build" answers a build for the posted payment
// address (its psbt is whatever the test set, by default a placeholder);
// "commit/finalize" answers a txid; "reveal" answers one inscription id.
// A build and a reveal answer for the destination and the number of items
// that job's "prepare" form posted. Every request is recorded; a test may
// make any path answer something else (an error status, HTML, an empty body,
// a redirect, a stall, a cut body), or only its next request.
#pragma once

#include "fakes/http_server.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zantro::fakes {

class InscribeFake {
public:
    InscribeFake();

    // The origin, as the "inscriptions" entry takes it.
    std::string base() const { return m_server.base_url(); }
    // From now on POST /api/inscribe/<step> answers `response`.
    void answer(const std::string& step, FakeResponse response);
    // Only the next POST /api/inscribe/<step> answers `response`.
    void answer_once(const std::string& step, FakeResponse response);
    // The PSBT (base64) and the cost of the next builds.
    void set_build(std::string psbt, long long total_sats);
    // From now on each build's PSBT comes from `script` (inscribe_psbt.mjs)
    // run by `node` with the build request and its amounts on its standard
    // input: one fake UTXO of the posted P2WPKH key spent into the service
    // fee, the commit output and the change, which the reply then names
    // (commitAddress, commitOutputValue, changeValue). A key that does not
    // give the posted address is answered 400.
    void build_psbts_with(std::filesystem::path node, std::filesystem::path script);
    std::vector<RecordedRequest> requests() const { return m_server.requests(); }

    static constexpr const char* kRevealTxid = "b1e2d3c4b1e2d3c4b1e2d3c4b1e2d3c4b1e2d3c4b1e2d3c4b1e2d3c4b1e2d3c4";
    static constexpr const char* kCommitTxid = "c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00";

private:
    FakeResponse serve(const RecordedRequest& request);

    HttpServer m_server;
    mutable std::mutex m_mutex;
    std::string m_psbt = "cHNidP8BAAoCAAAAAAAAAAAAAA==";
    long long m_total_sats = 12'546;
    int m_jobs = 0;
    struct Job {
        std::string destination;
        int quantity = 1;
    };
    std::map<std::string, Job> m_prepared;
    std::map<std::string, FakeResponse> m_once;
    std::optional<std::pair<std::filesystem::path, std::filesystem::path>> m_psbt_builder;
};

}  // namespace zantro::fakes
