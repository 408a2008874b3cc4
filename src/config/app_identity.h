// The product's fixed identity. Compiled in: nothing is read from a file at
// run time.
#pragma once

#include <string_view>

namespace zantro::config {

inline constexpr std::string_view kProductName = "Vorlix Zantro Dravenko";
inline constexpr std::string_view kVersion = "1.3.2";
// Names the application's folders (the application data folder is the user's
// data folder joined with it). Reverse-domain; never change it, or every user
// loses sight of their stored data.
inline constexpr std::string_view kIdentifier = "com.vorlix.zantro";

}  // namespace zantro::config
