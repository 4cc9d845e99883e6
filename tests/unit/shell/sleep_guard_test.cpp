#include "shell/sleep_guard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvane {
namespace {

// The steps for a run of reported counts, as letters: T take, R release, - none.
std::string steps_for(const std::vector<int>& counts) {
  SleepGuard guard;
  std::string steps;
  for (const int count : counts) {
    const SleepGuard::Step step = guard.running(count);
    steps += step == SleepGuard::Step::Take ? 'T' : step == SleepGuard::Step::Release ? 'R' : '-';
  }
  return steps;
}

TEST(SleepGuard, HoldsFromTheFirstDownloadUntilNoneRunsOnceEachWay) {
  const struct {
    std::vector<int> counts;
    std::string steps;
  } cases[] = {
      {{0, 0}, "--"},
      {{1, 0}, "TR"},
      {{1, 2, 3, 2, 1, 0}, "T----R"},
      {{2, 0, 0, 1}, "TR-T"},
      {{0, 1, 1, 0, 1, 0}, "-T-RTR"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.steps);
    EXPECT_EQ(steps_for(test.counts), test.steps);
  }
}

}  // namespace
}  // namespace quorvane
