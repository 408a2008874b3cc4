#include "stores/project_header_scan.h"

#include <simdjson.h>

#include <cstdint>
#include <cstring>

namespace zantro::stores {
namespace {

constexpr std::string_view kAcceptedSchema = "vorlix-zantro";
constexpr std::uint64_t kAcceptedVersion = 1;

}  // namespace

bool plainly_accepted_project_text(std::string_view text) {
    // The JSON reader skips a byte order mark and stops at a raw NUL as if the
    // text ended there; both are left to it and to the NUL check after it.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") return false;
    if (std::memchr(text.data(), '\0', text.size()) != nullptr) return false;

    // simdjson validates the whole text (grammar, UTF-8, unescaped control
    // characters, numbers within range) at a few gigabytes a second, where the
    // reader takes tens of milliseconds on a large document. Anything it
    // refuses, or a number it cannot hold, goes to the reader, which then
    // words the refusal or accepts the text after all.
    simdjson::dom::parser parser;
    if (parser.allocate(text.size(), kPlainScanMaxDepth) != simdjson::SUCCESS) return false;
    simdjson::dom::element root;
    if (parser.parse(text.data(), text.size(), true).get(root) != simdjson::SUCCESS) return false;
    simdjson::dom::object members;
    if (root.get_object().get(members) != simdjson::SUCCESS) return false;

    int schemas = 0;
    int versions = 0;
    for (simdjson::dom::key_value_pair member : members) {
        if (member.key == "schema") {
            std::string_view schema;
            if (member.value.get_string().get(schema) != simdjson::SUCCESS || schema != kAcceptedSchema) return false;
            ++schemas;
        } else if (member.key == "version") {
            // Only a plain integer: 1.0 is a float to the reader, a wrong type.
            if (!member.value.is_uint64() && !member.value.is_int64()) return false;
            std::uint64_t version = 0;
            if (member.value.get_uint64().get(version) != simdjson::SUCCESS || version != kAcceptedVersion) return false;
            ++versions;
        }
    }
    return schemas == 1 && versions == 1;
}

}  // namespace zantro::stores
