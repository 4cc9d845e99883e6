#include "downloads/cancel_state.h"

namespace quorvane {

bool CancelState::request_cancel() {
  State expected = State::Running;
  if (!state_.compare_exchange_strong(expected, State::CancelRequested)) {
    return expected == State::CancelRequested;  // asked twice: still taking effect
  }
  stop_.store(true);
  return true;
}

bool CancelState::pass_cancelling() {
  State expected = State::Running;
  return state_.compare_exchange_strong(expected, State::PastCancelling) || expected == State::PastCancelling;
}

}  // namespace quorvane
