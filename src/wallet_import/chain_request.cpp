/*
 * Sends one bounded HTTP request and sorts every way it can end into a ChainOutcome, and supplies
 * the text checks and the query encoder that callers use to build such a request. Callers are
 * expected to check keys and addresses first, then build the URL, then send. The functions share
 * no state, so calls do not affect each other.
 */
#include "wallet_import/chain_request.h"

namespace zantro::wallet_import {
namespace {

bool is_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// These texts are compared whole with the errors of http::send and must match them character for
// character; otherwise a timeout would be sorted as unreachable or read_failed.
constexpr std::string_view kTimedOut = "The request timed out.";
constexpr std::string_view kRefusedAddresses[] = {
    "Only https addresses are allowed (plain http only to this computer).",
    "The address is not a valid URL.",
};

}  // namespace

ChainReply send_chain_request(http::Request request, std::size_t max_body_bytes) {
    bool reading_body = false;
    request.timeout = kChainRequestTimeout;
    request.follow_redirects = false;
    request.max_response_bytes = max_body_bytes;
    // A non-success status ends the exchange before its body: error bodies
    // of the providers are never read, let alone passed on.
    request.on_head = [&](const http::Response& head) {
        reading_body = head.status >= 200 && head.status <= 299;
        return reading_body;
    };
    auto response = http::send(request);
    ChainReply reply;
    if (!response) {
        const std::string& error = response.error();
        // The order matters: the deadline and the cap can both strike while the body is being
        // read, so they are tested before reading_body, which would otherwise report them as
        // read_failed.
        if (error == kTimedOut) {
            reply.outcome = ChainOutcome::timed_out;
        } else if (error == http::response_too_large_text(max_body_bytes)) {
            reply.outcome = ChainOutcome::too_large;
        } else if (reading_body) {
            reply.outcome = ChainOutcome::read_failed;
        } else if (error == kRefusedAddresses[0] || error == kRefusedAddresses[1]) {
            reply.outcome = ChainOutcome::bad_url;
        } else {
            reply.outcome = ChainOutcome::unreachable;
        }
        return reply;
    }
    reply.status = response->status;
    // Covers the exchange that on_head ended early; the status is already in the reply, so the
    // caller can name it.
    if (response->status < 200 || response->status > 299) {
        reply.outcome = ChainOutcome::bad_status;
        return reply;
    }
    reply.outcome = ChainOutcome::ok;
    reply.body = std::move(response->body);
    return reply;
}

// The pair {"q", "a b&c"} becomes "q=a+b%26c". Bytes are encoded one at a time, so a two-byte
// UTF-8 letter gives two escapes. The pairs are views, and their text must live until the call
// returns.
std::string form_query(const std::vector<std::pair<std::string_view, std::string_view>>& pairs) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    const auto encode = [&](std::string_view text) {
        // Unsigned, so that a byte above 0x7F shifts to a table index of 0 to 15 instead of a
        // negative one.
        for (unsigned char c : text) {
            if (is_alnum(static_cast<char>(c)) || c == '*' || c == '-' || c == '.' || c == '_') {
                out += static_cast<char>(c);
            } else if (c == ' ') {
                out += '+';
            } else {
                out += '%';
                out += kHex[c >> 4];
                out += kHex[c & 0xF];
            }
        }
    };
    for (const auto& [key, value] : pairs) {
        if (!out.empty()) out += '&';
        encode(key);
        out += '=';
        encode(value);
    }
    return out;
}

// The result points into the caller's text and is valid only as long as that text is.
std::string_view trim_ascii(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// Spaces, line breaks and control characters all fall outside the range, so an accepted key fits
// on one header line. Surrounding blanks fail too, hence trim_ascii first.
bool is_visible_ascii_key(std::string_view key, std::size_t max) {
    if (key.empty() || key.size() > max) return false;
    for (unsigned char c : key) {
        if (c < 0x21 || c > 0x7E) return false;
    }
    return true;
}

bool is_alchemy_key(std::string_view key, std::size_t max) {
    if (key.empty() || key.size() > max) return false;
    for (char c : key) {
        if (!is_alnum(c) && c != '_' && c != '-') return false;
    }
    return true;
}

// The length is 2 for the prefix plus 40 digits. "0X" is refused, and mixed case is not checked as
// a checksum.
bool is_evm_address(std::string_view address) {
    if (address.size() != 42 || !address.starts_with("0x")) return false;
    for (char c : address.substr(2)) {
        if (!is_hex(c)) return false;
    }
    return true;
}

}  // namespace zantro::wallet_import
