#include "shell/sleep_guard.h"

namespace quorvane {

SleepGuard::Step SleepGuard::running(int downloads) {
  const bool wanted = downloads > 0;
  if (wanted == held_) return Step::None;
  held_ = wanted;
  return wanted ? Step::Take : Step::Release;
}

}  // namespace quorvane
