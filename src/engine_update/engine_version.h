#pragma once
#include <string_view>

namespace quorvane {

// Whether `text` is an engine release version Quorvane can compare
// ("2026.08.19", a nightly's "2026.08.19.232744"): two or more dot-separated
// whole numbers of at most nine digits each, so that none can overflow.
bool is_engine_version(std::string_view text);

// Whether `have` is `want` or newer, part by part, a missing part counting
// as 0; false when either is no version.
bool engine_version_at_least(std::string_view have, std::string_view want);

}  // namespace quorvane
