#pragma once

namespace quorvane {

// Decides when the system is asked to stay awake (and Quorvane not to be
// throttled): from the first download running until none runs. Fed every
// count of running downloads; says when to take or give back the hold, so
// that the platform's call is made once each way. Main thread.
class SleepGuard {
 public:
  enum class Step { None, Take, Release };

  Step running(int downloads);
  bool held() const { return held_; }

 private:
  bool held_ = false;
};

}  // namespace quorvane
