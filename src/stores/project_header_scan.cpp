#include "stores/project_header_scan.h"

#include <simdjson.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <mutex>

namespace zantro::stores {
namespace {

constexpr std::string_view kAcceptedSchema = "vorlix-zantro";
constexpr std::uint64_t kAcceptedVersion = 1;

// Texts up to this size are checked with the kept parser below.
constexpr std::size_t kKeptParserMaxBytes = std::size_t{64} << 20;

// One parser kept from save to save. Its buffers (structural index, tape,
// strings: a few times the text's size) are what a check of a large document
// mostly cost when made afresh: the system hands out new memory a page at a
// time, and every save of the same project needs about the same amount
// again. It grows to the largest text seen, with room for a growing project,
// and is never shrunk; a check that finds it busy uses a parser of its own.
//
// The text itself is read from a padded copy the parser keeps too, grown with
// the same room: left to simdjson, that copy is made afresh at the exact size
// whenever a text is longer than the last, and every change to a project
// makes its text a little longer, so each save paid for new memory again.
struct Parser {
    simdjson::dom::parser parser;
    simdjson::dom::document document;
    std::unique_ptr<char[]> input;
    std::size_t input_capacity = 0;  // bytes of `input` before its padding

    bool make_room(std::size_t size) {
        if (parser.capacity() < size || parser.max_depth() != kPlainScanMaxDepth) {
            const std::size_t capacity = std::max(parser.capacity(), size + size / 8);
            if (parser.allocate(capacity, kPlainScanMaxDepth) != simdjson::SUCCESS) return false;
        }
        if (document.capacity() < size) {
            if (document.allocate(std::max(document.capacity(), size + size / 8)) != simdjson::SUCCESS) return false;
        }
        if (!input || input_capacity < size) {  // an empty text still needs its padding
            const std::size_t capacity = std::max(input_capacity, size + size / 8);
            input.reset(new (std::nothrow) char[capacity + simdjson::SIMDJSON_PADDING]);
            input_capacity = input ? capacity : 0;
            if (!input) return false;
        }
        return true;
    }

    // `text` copied into the padded input, as simdjson reads it.
    std::string_view padded(std::string_view text) {
        std::memcpy(input.get(), text.data(), text.size());
        std::memset(input.get() + text.size(), 0, simdjson::SIMDJSON_PADDING);
        return {input.get(), text.size()};
    }
};

struct KeptParser {
    std::mutex mutex;
    Parser parser;
};

KeptParser& kept_parser() {
    static KeptParser kept;
    return kept;
}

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
    std::unique_lock<std::mutex> lock;
    if (text.size() <= kKeptParserMaxBytes) lock = std::unique_lock(kept_parser().mutex, std::try_to_lock);
    Parser own;
    Parser& parser = lock.owns_lock() ? kept_parser().parser : own;
    if (!parser.make_room(text.size())) return false;
    const std::string_view input = parser.padded(text);
    simdjson::dom::element root;
    if (parser.parser.parse_into_document(parser.document, input.data(), input.size(), false).get(root) !=
        simdjson::SUCCESS) {
        return false;
    }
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
