#pragma once
#include <string_view>

namespace quorvane {

// The systems whose folders and words differ.
enum class Platform { Linux, MacOS };

// The system Quorvane was built for, as the page names it: the set-up script
// is double-clicked in Finder on macOS and run from a terminal on Linux.
#ifdef __APPLE__
inline constexpr Platform THIS_PLATFORM = Platform::MacOS;
inline constexpr std::string_view PLATFORM_NAME = "macos";
#else
inline constexpr Platform THIS_PLATFORM = Platform::Linux;
inline constexpr std::string_view PLATFORM_NAME = "linux";
#endif

// For words chosen at compile time: `on_macos` on a Mac, else `elsewhere`.
constexpr std::string_view macos_or(std::string_view on_macos, std::string_view elsewhere) {
  return THIS_PLATFORM == Platform::MacOS ? on_macos : elsewhere;
}

}  // namespace quorvane
