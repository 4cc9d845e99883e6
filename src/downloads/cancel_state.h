#pragma once
#include <atomic>

namespace quorvane {

// Whether a running download can still be cancelled. A cancel and the
// download's end race; exactly one of them wins, so a cancel is acknowledged
// only when it takes effect, and a download past its engine keeps its file
// and its history entry. Any thread.
class CancelState {
 public:
  // Asks for the cancel. True when it takes effect: the engine is then
  // ended (stop_flag() turns true) and the job ends "cancelled". False once
  // the download has passed cancelling.
  bool request_cancel();

  // The download is past cancelling from now on (its engine began moving
  // its finished file into place, reported it, or ended). False when a
  // cancel came first.
  bool pass_cancelling();

  // True once a cancel has taken effect.
  bool cancel_requested() const { return state_.load() == State::CancelRequested; }

  // Turns true once a cancel has taken effect, never after pass_cancelling():
  // what ends the engine.
  const std::atomic<bool>& stop_flag() const { return stop_; }

 private:
  enum class State { Running, CancelRequested, PastCancelling };
  std::atomic<State> state_{State::Running};
  std::atomic<bool> stop_{false};
};

}  // namespace quorvane
