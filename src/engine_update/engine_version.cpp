#include "engine_update/engine_version.h"

#include <vector>

namespace quorvane {
namespace {

std::vector<long> parts_of(std::string_view text) {
  std::vector<long> parts;
  long value = 0;
  for (const char c : text) {
    if (c == '.') {
      parts.push_back(value);
      value = 0;
    } else {
      value = value * 10 + (c - '0');
    }
  }
  parts.push_back(value);
  return parts;
}

}  // namespace

bool is_engine_version(std::string_view text) {
  int digits = 0, parts = 1;
  for (const char c : text) {
    if (c == '.') {
      if (digits == 0) return false;
      digits = 0;
      ++parts;
    } else if (c >= '0' && c <= '9') {
      if (++digits > 9) return false;
    } else {
      return false;
    }
  }
  return digits > 0 && parts >= 2;
}

bool engine_version_at_least(std::string_view have, std::string_view want) {
  if (!is_engine_version(have) || !is_engine_version(want)) return false;
  const std::vector<long> a = parts_of(have), b = parts_of(want);
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    const long x = i < a.size() ? a[i] : 0, y = i < b.size() ? b[i] : 0;
    if (x != y) return x > y;
  }
  return true;
}

std::optional<std::chrono::sys_days> engine_version_day(std::string_view version) {
  if (!is_engine_version(version)) return std::nullopt;
  const std::vector<long> parts = parts_of(version);
  // A year no calendar of ours holds, or the 31st of a short month, names no day.
  if (parts.size() < 3 || parts[0] < 1970 || parts[0] > 9999 || parts[1] > 12 || parts[2] > 31) return std::nullopt;
  const std::chrono::year_month_day day{std::chrono::year(static_cast<int>(parts[0])),
                                        std::chrono::month(static_cast<unsigned>(parts[1])),
                                        std::chrono::day(static_cast<unsigned>(parts[2]))};
  if (!day.ok()) return std::nullopt;
  return std::chrono::sys_days(day);
}

bool engine_version_is_stale(std::string_view version, std::chrono::sys_days today) {
  const auto day = engine_version_day(version);
  return day && today - *day >= ENGINE_MAX_AGE;
}

}  // namespace quorvane
