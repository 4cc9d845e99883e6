#include "engine_update/engine_version.h"

#include <gtest/gtest.h>

#include "engine_update/engine_today.h"

namespace quorvane {
namespace {

TEST(EngineVersion, OnlyDottedNumbersOfAtMostNineDigitsAreVersions) {
  const struct {
    const char* text;
    bool is_version;
  } cases[] = {
      {"2026.08.19", true},        {"2026.08.19.232744", true}, {"1.0", true},
      {"2026", false},             {"", false},                 {"2026..19", false},
      {".2026.08", false},         {"2026.08.", false},         {"yt-dlp 2026.08.19", false},
      {"2026.08.19\n", false},     {"2026.08.1234567890", false}, {"2026.08.123456789", true},
      {"-2026.08.19", false},      {"2026.08.19-1", false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.text);
    EXPECT_EQ(is_engine_version(test.text), test.is_version);
  }
}

TEST(EngineVersion, ComparesPartByPartAsNumbers) {
  const struct {
    const char* have;
    const char* want;
    bool at_least;
  } cases[] = {
      {"2026.08.19", "2026.08.19", true},
      {"2026.09.01", "2026.08.19", true},
      {"2026.08.18", "2026.08.19", false},
      {"2026.8.19", "2026.08.19", true},  // leading zeros do not count
      {"2026.08.19.232744", "2026.08.19", true},  // a nightly after its release
      {"2026.08.19", "2026.08.19.1", false},
      {"2027.01.01", "2026.12.31", true},
      {"2023.03.04", "2026.08.19", false},
      {"not a version", "2026.08.19", false},
      {"2026.08.19", "", false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(std::string(test.have) + " >= " + test.want);
    EXPECT_EQ(engine_version_at_least(test.have, test.want), test.at_least);
  }
}

}  // namespace
}  // namespace quorvane

namespace quorvane {
namespace {

using namespace std::chrono;

TEST(EngineVersion, ADatedVersionIsStaleFrom90DaysAfterItsDay) {
  const struct {
    const char* version;
    const char* today;
    bool stale;
  } cases[] = {
      // The engine itself warns from 2026-11-17 on.
      {"2026.08.19", "2026-11-16", false},
      {"2026.08.19", "2026-11-17", true},
      {"2026.08.19", "2027-01-03", true},
      {"2026.08.19.232744", "2026-11-17", true},  // a nightly, by its day
      {"2026.8.19", "2026-11-17", true},
      {"2027.01.05", "2027-01-03", false},  // a release from ahead of this clock
      {"2026.02.30", "2030-01-01", false},  // no such day
      {"2026.13.01", "2030-01-01", false},
      {"1.0", "2030-01-01", false},
      {"2026.08", "2030-01-01", false},
      {"", "2030-01-01", false},
      {"not a version", "2030-01-01", false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(std::string(test.version) + " on " + test.today);
    const auto today = day_from_text(test.today);
    ASSERT_TRUE(today.has_value());
    EXPECT_EQ(engine_version_is_stale(test.version, *today), test.stale);
  }
  EXPECT_EQ(engine_version_day("2026.08.19"), sys_days(year(2026) / August / 19));
}

TEST(EngineVersion, TodayIsReadAsYearMonthDayOnly) {
  const struct {
    const char* text;
    bool day;
  } cases[] = {
      {"2026-11-17", true}, {"2024-02-29", true},   {"2026-02-29", false}, {"2026-11-7", false},
      {"2026/11/17", false}, {"2026-11-17 ", false}, {"", false},          {"20261117", false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.text);
    EXPECT_EQ(day_from_text(test.text).has_value(), test.day);
  }
  EXPECT_EQ(day_from_text("2026-11-17"), sys_days(year(2026) / November / 17));
}

}  // namespace
}  // namespace quorvane
