// The AI Browser policy: which websites the runtime worker's isolated browser
// may use, and whether only for reading. Kept as plain compact JSON in
// AiBrowser/browser-policy.json, normalized to origins on every read and
// save, sent with every worker request, and handed at once to a running
// worker when saved (a worker that does not accept it is ended). The file is
// touched only under the runtime slot lock. Any thread.
#pragma once

#include "common/command_message.h"
#include "common/result.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace zantro::ai_package {

struct BrowserSite {
    std::string url;
    bool permission = false;
    bool read_only = true;
};

struct BrowserPolicy {
    std::uint8_t version = 1;
    bool free_access = false;
    bool free_read_only = true;
    std::vector<BrowserSite> sites;
};

inline constexpr std::size_t kMaxPolicySites = 100;

// Strict decoding of the record (all members required, nothing else).
Result<BrowserPolicy> decode_browser_policy(const nlohmann::json& value);
// Each site's address becomes its ASCII origin; errors name the first bad
// site ("Enter a complete service URL.", "Invalid service URL. ...",
// "This website is already listed.") or the policy ("Invalid AI Browser
// permissions.").
Result<BrowserPolicy> normalize_browser_policy(BrowserPolicy policy);
// The stored and answered form: members in declaration order.
nlohmann::ordered_json browser_policy_record(const BrowserPolicy& policy);
// The worker's form: keys in ascending order.
nlohmann::json browser_policy_json(const BrowserPolicy& policy);

// The stored policy, normalized, or the default without a file. Hold the
// runtime slot lock.
Result<BrowserPolicy> read_browser_policy(const AppHandle& app);
// The same policy as the compact JSON text of the worker's form, for the
// request line. The text of the last read is kept while a watch on the
// policy's folder tells of no change there, so a policy saved, removed or
// changed by any means counts from the next call. Hold the runtime slot lock.
Result<std::string> read_browser_policy_text(const AppHandle& app);

// The two command bodies.
Result<ReplyValue> browser_policy_command(const AppHandle& app);
Result<ReplyValue> save_browser_policy_command(const AppHandle& app, const nlohmann::json& value);

}  // namespace zantro::ai_package
