#pragma once
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/json_text.h"

namespace quorvane::testing {

// The calls the recording opener (tests/support/bin) wrote to `record`, one
// JSON array each, once there are `at_least` (the openers run in the
// background), or all there are when they never come.
std::vector<Json> recorded_opener_calls(const std::filesystem::path& record, std::size_t at_least);

// For a test that starts the desktop's openers from its own process: the
// recording openers first on PATH, writing to `record`, while it lives; the
// environment as it was afterwards. Only on the test's main thread, with no
// other child being started meanwhile.
class RecordingOpeners {
 public:
  explicit RecordingOpeners(const std::filesystem::path& record);
  ~RecordingOpeners();
  RecordingOpeners(const RecordingOpeners&) = delete;
  RecordingOpeners& operator=(const RecordingOpeners&) = delete;

 private:
  std::optional<std::string> path_, record_;
};

}  // namespace quorvane::testing
