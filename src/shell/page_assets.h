// The page's files as the app scheme serves them. The end-to-end hooks are a
// chunk of their own, embedded apart from the page; only a program started
// with --automation serves it. Any thread.
#pragma once

#include "app/asset_table.h"

#include <optional>
#include <string_view>

namespace zantro::shell {

enum class AutomationAssets { Withheld, Served };

// The file for a request path of app://localhost, by the page's lookup rules
// (fallback to index.html). The hooks' chunk is found only when `hooks` is
// Served. Answers nullopt only when even index.html is missing or damaged.
std::optional<assets::Asset> page_asset(std::string_view request_path, AutomationAssets hooks);

}  // namespace zantro::shell
