#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

namespace quorvane {

enum class FetchOutcome { Fetched, Unreachable, TooLarge };

struct FetchLimits {
  std::uint64_t max_bytes = 0;  // enforced as the bytes arrive, announced or not
  std::chrono::seconds time_limit{60};  // for the whole transfer
};

struct FetchResult {
  FetchOutcome outcome = FetchOutcome::Unreachable;
  std::string final_url{};  // where the redirects led
};

// Fetches `url` (http or https only, following redirects) into `file`,
// created anew. Any thread; blocks for at most the time limit.
FetchResult fetch_to_file(const std::string& url, const std::filesystem::path& file, const FetchLimits& limits);

}  // namespace quorvane
