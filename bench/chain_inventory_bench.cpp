// 100 pages of 100 NFTs through load_evm_nft_page (Base, Alchemy shape) from
// a fake on 127.0.0.1, against the same 100 pages fetched from the same fake
// in the same run by one curl process (which keeps its connection open; our
// loader builds a fresh client per page, as it must). Both read the whole
// bodies; ours also parses each page as JSON.
#include "ratio_reporter.h"

#include "common/endpoints.h"
#include "fakes/http_server.h"
#include "wallet_import/evm_nft_inventory.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace zantro;

constexpr int kPages = 100;
constexpr int kPerPage = 100;
const std::string kOwner = "0x52908400098527886e0f7030069857d2e4169ee7";
const std::string kKey = "bench-key";

// One Alchemy NFT v3 page of `kPerPage` entries with metadata (about 80 KB).
std::string alchemy_page(int page) {
    nlohmann::json nfts = nlohmann::json::array();
    // Token ids run on across pages: entry 7 of page 3 is token 307. No id appears twice in the
    // 10,000.
    for (int i = 0; i < kPerPage; ++i) {
        const int token = page * kPerPage + i;
        nfts.push_back({
            {"contract", {{"address", "0x00000000000000000000000000000000000000cc"}, {"name", "Bench"}}},
            {"tokenId", std::to_string(token)},
            {"tokenType", "ERC721"},
            {"name", "Bench #" + std::to_string(token)},
            {"image", {{"cachedUrl", "https://img.example/" + std::to_string(token) + ".png"}}},
            {"raw",
             {{"tokenUri", "ipfs://meta/" + std::to_string(token)},
              {"metadata", {{"attributes", {{{"trait_type", "Hat"}, {"value", "Red"}}}}}}}},
        });
    }
    nlohmann::json answer = {{"ownedNfts", nfts}, {"totalCount", kPages * kPerPage}};
    // Each page names the next one: page 0 carries "p1" and page 98 carries "p99". Page 99 has no
    // key, which marks the end.
    if (page + 1 < kPages) answer["pageKey"] = "p" + std::to_string(page + 1);
    return answer.dump();
}

// Holds everything both benchmarks share: the fake server with its ready-made pages, the endpoint
// override for our loader and the config file for curl.
class Fixture {
public:
    Fixture() {
        // All pages are built before the server gets its handler, so a request only looks up
        // finished text and the cost of building it stays out of the timing.
        for (int page = 0; page < kPages; ++page) m_pages.push_back(alchemy_page(page));
        m_server.fallback([this](const fakes::RecordedRequest& request) {
            // "pageKey=p" is 9 characters long, so at + 9 is the first digit, and atoi stops at
            // whatever follows the number: "pageKey=p42" gives 42. A request without a key is the
            // first page. at() throws for a page beyond the last.
            const auto at = request.target.find("pageKey=p");
            const int page = at == std::string::npos ? 0 : std::atoi(request.target.c_str() + at + 9);
            return fakes::FakeResponse{.body = m_pages.at(static_cast<std::size_t>(page)),
                                       .headers = {{"Content-Type", "application/json"}}};
        });
        // A writable array, because mkdtemp fills in the X's in place.
        char pattern[] = "/tmp/zantro-chain-bench-XXXXXX";
        m_folder = ::mkdtemp(pattern);
        std::ofstream(m_folder / "endpoints.json")
            << nlohmann::json{{std::string(endpoints::kAlchemyNftBase), m_server.base_url()}}.dump();
        // The loader takes no address from its caller, so the override is what leads it to the
        // fake. It is set up here, before the first page is loaded.
        zantro::endpoints::allow_override_file(true);
        ::setenv(endpoints::kOverrideVariable, (m_folder / "endpoints.json").c_str(), 1);
        // curl reads its URLs from a config file: one url and one output per page.
        std::ofstream config(m_folder / "curl.cfg");
        for (int page = 0; page < kPages; ++page) {
            config << "url = \"" << page_url(page) << "\"\noutput = \"/dev/null\"\n";
        }
    }
    ~Fixture() { std::filesystem::remove_all(m_folder); }

    // The page size in the text has to match kPerPage. Page 0 is asked for without a key, just as
    // the loader's first call has none.
    std::string page_url(int page) const {
        std::string url = m_server.base_url() + "/nft/v3/" + kKey + "/getNFTsForOwner?owner=" + kOwner +
                          "&withMetadata=true&pageSize=100";
        if (page > 0) url += "&pageKey=p" + std::to_string(page);
        return url;
    }
    std::string curl_config() const { return (m_folder / "curl.cfg").string(); }

private:
    fakes::HttpServer m_server;
    std::vector<std::string> m_pages;
    std::filesystem::path m_folder;
};

// Built on first use and destroyed at exit. Both benchmarks call it before their timed loops, so
// the set-up is not measured.
Fixture& fixture() {
    static Fixture instance;
    return instance;
}

void BM_LoadEvmNftPages(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        // Starts empty for page 0, then takes the key from each answer, so the pages have to be
        // loaded one after another. After the last page it is empty again.
        std::optional<std::string> cursor;
        std::size_t items = 0;
        for (int page = 0; page < kPages; ++page) {
            auto answer = wallet_import::load_evm_nft_page(
                {.chain_id = 8453, .api_key = kKey, .owner = kOwner, .page_key = cursor, .provider = "alchemy"});
            if (!answer) {
                std::fprintf(stderr, "%s\n", answer.error().c_str());
                std::abort();
            }
            items += (*answer)["ownedNfts"].size();
            cursor = answer->contains("pageKey") ? std::optional((*answer)["pageKey"].get<std::string>())
                                                 : std::nullopt;
        }
        // 100 pages of 100 make 10,000 items. A page that came back short would make the loader
        // look faster than it is, so the run aborts.
        if (items != static_cast<std::size_t>(kPages * kPerPage)) std::abort();
    }
    (void)f;
}
// The whole walk is repeated five times and only the aggregates, such as mean and median, are
// printed.
BENCHMARK(BM_LoadEvmNftPages)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

void BM_CurlSamePages(benchmark::State& state) {
    // --fail turns an HTTP error into a non-zero exit code, which the check below catches. Each
    // iteration starts a shell and one curl process for all 100 pages, so their start-up is part
    // of the time.
    const std::string command = "curl -sS --fail -K '" + fixture().curl_config() + "'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) std::abort();
    }
}
BENCHMARK(BM_CurlSamePages)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratio("BM_LoadEvmNftPages", "BM_CurlSamePages");
    return 0;
}
