#pragma once
#include <string_view>

namespace quorvane {

// The system Quorvane was built for, as the page names it: the set-up script
// is double-clicked in Finder on macOS and run from a terminal on Linux.
#ifdef __APPLE__
inline constexpr std::string_view PLATFORM_NAME = "macos";
#else
inline constexpr std::string_view PLATFORM_NAME = "linux";
#endif

}  // namespace quorvane
