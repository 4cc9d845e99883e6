#pragma once
#include <cstdlib>
#include <filesystem>
#include <optional>

namespace quorvane::testing {

// The engine's current release for tests: the file QUORVANE_CURRENT_ENGINE
// names (./test.command sets it, from scripts/test_engine.sh), or
// ../shared/engine/ beside the checkout; nothing when absent (the tests that
// need it then skip, saying why).
inline std::optional<std::filesystem::path> current_engine_file() {
  if (const char* given = std::getenv("QUORVANE_CURRENT_ENGINE"); given && *given) return std::filesystem::path(given);
  const auto beside = std::filesystem::path(QUORVANE_SUPPORT_DIR) / "../../../shared/engine/yt-dlp-2026.08.19";
  if (std::filesystem::exists(beside)) return std::filesystem::canonical(beside);
  return std::nullopt;
}

// The deno binary that tests/runtime's npm package installed; nothing when
// absent (./test.command installs it).
inline std::optional<std::filesystem::path> test_deno() {
  const auto packages = std::filesystem::path(QUORVANE_SUPPORT_DIR) / "../runtime/node_modules/@deno";
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(packages, error)) {
    if (std::filesystem::is_regular_file(entry.path() / "deno")) return std::filesystem::canonical(entry.path() / "deno");
  }
  return std::nullopt;
}

inline constexpr const char* TEST_DENO_ABSENT =
    "deno is not installed in tests/runtime (npm ci --prefix tests/runtime)";

inline constexpr const char* CURRENT_ENGINE_ABSENT =
    "the engine's release 2026.08.19 is not available: not beside the checkout (../shared/engine/), "
    "not named by QUORVANE_CURRENT_ENGINE, and scripts/test_engine.sh could not fetch it";

}  // namespace quorvane::testing
