// One outside request of the chain inventory commands: a fresh HTTP client
// per call with a 30-second deadline and redirects off, the status settled
// before any byte of the body is read, and a body cap counted while the body
// arrives. The callers turn each outcome into their own fixed sentence, so
// no text of the transport, no key and no provider body reaches the page.
// Any thread; blocks.
#pragma once

#include "common/http_client.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zantro::wallet_import {

inline constexpr std::chrono::milliseconds kChainRequestTimeout{30'000};

enum class ChainOutcome {
    ok,            // 2xx and the whole body read
    bad_url,       // the address was refused before any connection
    timed_out,     // the deadline passed, before or while reading the body
    unreachable,   // any other failure before a status arrived
    bad_status,    // a status outside 200..299 (3xx included); body unread
    too_large,     // the body outgrew the cap
    read_failed,   // the connection failed while reading the body
};

struct ChainReply {
    ChainOutcome outcome = ChainOutcome::unreachable;
    long status = 0;
    std::string body;
};

// Sends `request` after setting its deadline, cap and redirect rule.
ChainReply send_chain_request(http::Request request, std::size_t max_body_bytes);

// application/x-www-form-urlencoded pairs joined with "&".
std::string form_query(const std::vector<std::pair<std::string_view, std::string_view>>& pairs);

// Surrounding ASCII white space removed.
std::string_view trim_ascii(std::string_view text);

// An ASCII hexadecimal digit, either case.
inline bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// 1..max characters, each 0x21..0x7E.
bool is_visible_ascii_key(std::string_view key, std::size_t max);
// 1..max characters, each an ASCII letter, digit, "_" or "-".
bool is_alchemy_key(std::string_view key, std::size_t max = 256);
// "0x" and 40 hexadecimal digits of either case.
bool is_evm_address(std::string_view address);

}  // namespace zantro::wallet_import
