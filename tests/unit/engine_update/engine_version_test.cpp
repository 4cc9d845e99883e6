#include "engine_update/engine_version.h"

#include <gtest/gtest.h>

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
