#include "engine_update/older_releases.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_folder.h"
#include "support/test_files.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

std::string sum_of(int n) {
  std::string sum = std::to_string(n);
  return std::string(64 - sum.size(), 'a') + sum;
}

void remember(const fs::path& runtime, const std::string& sum, const std::string& version) {
  remember_older_release(runtime, sum, version, runtime / ".older-releases.test");
}

TEST(OlderReleases, ARememberedSumGivesItsVersionAndNoOther) {
  const TempFolder runtime;
  EXPECT_FALSE(remembered_older_release(runtime.path(), sum_of(1)).has_value());  // no file yet
  remember(runtime.path(), sum_of(1), "2026.08.01");
  remember(runtime.path(), sum_of(2), "2026.07.01");
  EXPECT_EQ(remembered_older_release(runtime.path(), sum_of(1)), "2026.08.01");
  EXPECT_EQ(remembered_older_release(runtime.path(), sum_of(2)), "2026.07.01");
  EXPECT_FALSE(remembered_older_release(runtime.path(), sum_of(3)).has_value());
  EXPECT_FALSE(fs::exists(runtime.path() / ".older-releases.test"));  // renamed into place
}

TEST(OlderReleases, TheMemoryStaysSmallAndForgetsTheOldestFirst) {
  const TempFolder runtime;
  const int total = static_cast<int>(MAX_OLDER_RELEASES) + 3;
  for (int n = 0; n < total; ++n) remember(runtime.path(), sum_of(n), "2026.01." + std::to_string(n + 1));
  for (int n = 0; n < total; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(remembered_older_release(runtime.path(), sum_of(n)).has_value(), n >= 3);
  }
  // Remembered again, a sum moves to the end rather than standing twice.
  remember(runtime.path(), sum_of(3), "2026.01.04");
  remember(runtime.path(), sum_of(100), "2026.01.30");
  EXPECT_TRUE(remembered_older_release(runtime.path(), sum_of(3)).has_value());
  EXPECT_FALSE(remembered_older_release(runtime.path(), sum_of(4)).has_value());
  const std::string text = read_file(runtime.path() / OLDER_RELEASES_FILE);
  EXPECT_EQ(text.find(sum_of(3)), text.rfind(sum_of(3)));
}

TEST(OlderReleases, LinesThatDoNotReadWellAreNoMemory) {
  const TempFolder runtime;
  const fs::path file = runtime.path() / OLDER_RELEASES_FILE;
  const struct {
    const char* what;
    std::string text;
    bool found;
  } cases[] = {
      {"a good line", sum_of(1) + " 2026.08.01\n", true},
      {"no line end", sum_of(1) + " 2026.08.01", true},
      {"no version", sum_of(1) + "\n", false},
      {"a version that is none", sum_of(1) + " yesterday\n", false},
      {"more after the version", sum_of(1) + " 2026.08.01 extra\n", false},
      {"upper-case sum", "A" + sum_of(1).substr(1) + " 2026.08.01\n", false},
      {"a larger file than a memory of ours", sum_of(1) + " 2026.08.01\n" + std::string(20000, '#'), false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    write_file(file, test.text);
    const std::string looked_for = std::string(test.what) == "upper-case sum" ? "a" + sum_of(1).substr(1) : sum_of(1);
    EXPECT_EQ(remembered_older_release(runtime.path(), looked_for).has_value(), test.found);
  }
  // A damaged file is replaced by a good one.
  write_file(file, "damaged\n");
  remember(runtime.path(), sum_of(2), "2026.08.02");
  EXPECT_EQ(read_file(file), sum_of(2) + " 2026.08.02\n");
}

TEST(OlderReleases, AFolderThatCannotBeWrittenThrowsAndKeepsTheFile) {
  const TempFolder runtime;
  remember(runtime.path(), sum_of(1), "2026.08.01");
  EXPECT_THROW(remember_older_release(runtime.path(), sum_of(2), "2026.08.02",
                                      runtime.path() / "no-such-folder" / "temporary"),
               std::system_error);
  EXPECT_EQ(read_file(runtime.path() / OLDER_RELEASES_FILE), sum_of(1) + " 2026.08.01\n");
}

}  // namespace
}  // namespace quorvane
