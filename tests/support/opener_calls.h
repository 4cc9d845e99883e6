#pragma once
#include <cstddef>
#include <filesystem>
#include <vector>

#include "common/json_text.h"

namespace quorvane::testing {

// The calls the recording opener (tests/support/bin) wrote to `record`, one
// JSON array each, once there are `at_least` (the openers run in the
// background), or all there are when they never come.
std::vector<Json> recorded_opener_calls(const std::filesystem::path& record, std::size_t at_least);

}  // namespace quorvane::testing
