#include "plugins/plugin_service_catalog.h"

#include "common/endpoints.h"
#include "common/json_decode.h"
#include "inscribe/inscribe_service.h"

#include <openssl/evp.h>

#include <array>

extern "C" {
// Written by the build from the inscription bridge's page and script.
extern const char zantro_calvane_wallet_html_sha256[];
extern const char zantro_calvane_wallet_script_sha256[];
}

namespace zantro::plugins {
namespace {

// Addresses are not written into the catalog: an entry names the endpoint
// whose base starts its URL, so no address exists outside the endpoints
// module. "{name}rest" becomes the entry's base (without trailing slashes)
// followed by rest.
std::string catalog_text() {
    std::string text = R"({"calvane":{"baseUrl":"{inscriptions})";
    text += inscribe::kInscribeServicePath;
    text += R"(","explorerBaseUrl":")";
    text += inscribe::kBitcoinExplorerTxBase;
    text += R"(","endpoints":["plan","prepare","commit/build","commit/finalize","reveal"],"walletHtmlSha256":")";
    text += zantro_calvane_wallet_html_sha256;
    text += R"(","walletScriptSha256":")";
    text += zantro_calvane_wallet_script_sha256;
    text += R"("},"zantro-ai":{"endpoints":[]}})";
    return text;
}

void resolve_base(nlohmann::json& entry) {
    const auto found = entry.find("baseUrl");
    if (found == entry.end() || !found->is_string()) return;
    const std::string value = found->get<std::string>();
    if (!value.starts_with('{')) return;
    const auto close = value.find('}');
    if (close == std::string::npos) {
        entry.erase("baseUrl");
        return;
    }
    auto base = endpoints::base_url(std::string_view(value).substr(1, close - 1));
    if (!base) {
        // Without an address the service request answers "Invalid plugin service URL.".
        entry.erase("baseUrl");
        return;
    }
    std::string url = *base;
    while (url.ends_with('/')) url.pop_back();
    entry["baseUrl"] = url + value.substr(close + 1);
}

}  // namespace

std::string_view calvane_wallet_html_sha256() { return zantro_calvane_wallet_html_sha256; }
std::string_view calvane_wallet_script_sha256() { return zantro_calvane_wallet_script_sha256; }

Result<nlohmann::json> lookup_plugin_service(std::string_view plugin_id) {
    auto catalog = decode::parse(catalog_text());
    if (!catalog || !catalog->is_object()) return make_error(std::string(kInvalidCatalog));
    const auto found = catalog->find(std::string(plugin_id));
    if (found == catalog->end() || !found->is_object()) return make_error(std::string(kNoPluginService));
    nlohmann::json entry = *found;
    resolve_base(entry);
    return entry;
}

std::string sha256_hex(std::string_view bytes) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        text.push_back(kHex[digest[i] >> 4]);
        text.push_back(kHex[digest[i] & 0x0f]);
    }
    return text;
}

}  // namespace zantro::plugins
