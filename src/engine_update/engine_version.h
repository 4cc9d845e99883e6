#pragma once
#include <chrono>
#include <optional>
#include <string_view>

namespace quorvane {

// Whether `text` is an engine release version Quorvane can compare
// ("2026.08.19", a nightly's "2026.08.19.232744"): two or more dot-separated
// whole numbers of at most nine digits each, so that none can overflow.
bool is_engine_version(std::string_view text);

// Whether `have` is `want` or newer, part by part, a missing part counting
// as 0; false when either is no version.
bool engine_version_at_least(std::string_view have, std::string_view want);

// The day a release version is named after (YYYY.MM.DD, a nightly's with
// its time after it); nothing when its first three parts are no real date.
std::optional<std::chrono::sys_days> engine_version_day(std::string_view version);

// From this age on the engine warns on every run that it is out of date,
// and YouTube may have moved on.
inline constexpr std::chrono::days ENGINE_MAX_AGE{90};

// Whether the release `version` names a day at least ENGINE_MAX_AGE before
// `today`; false when it names no day.
bool engine_version_is_stale(std::string_view version, std::chrono::sys_days today);

}  // namespace quorvane
