#include "engine_update/first_engine.h"

#include <algorithm>

namespace quorvane {
namespace {

// How often a waiting download looks at its cancel flag, which nobody signals.
constexpr std::chrono::milliseconds CANCEL_LOOK{200};

}  // namespace

FirstEngine::FirstEngine(Start start)
    : found_(start != Start::NoEngine),
      standing_{.state = start == Start::Ready   ? State::Ready
                         : start == Start::Judge ? State::Judging
                                                 : State::Waiting} {}

void FirstEngine::settle(Standing standing) {
  if (standing_.state == State::Ready) return;
  standing_ = std::move(standing);
  changed_.notify_all();
}

void FirstEngine::judged(bool usable) {
  const std::lock_guard guard(lock_);
  if (usable) {
    settle({.state = State::Ready});
  } else if (standing_.state == State::Judging) {
    // A check that failed meanwhile has said why no engine will come yet.
    settle(failed_while_judging_ ? Standing{.state = State::Failed, .sentence = *failed_while_judging_}
                                 : Standing{.state = State::Waiting});
  }
}

void FirstEngine::fetch_began() {
  const std::lock_guard guard(lock_);
  failed_while_judging_.reset();
  if (standing_.state == State::Failed) settle({.state = State::Waiting});
}

void FirstEngine::fetched() {
  const std::lock_guard guard(lock_);
  settle({.state = State::Ready});
}

void FirstEngine::fetch_failed(std::string sentence) {
  const std::lock_guard guard(lock_);
  // The engine found may still prove usable: only its version decides.
  if (standing_.state == State::Judging) {
    failed_while_judging_ = std::move(sentence);
  } else {
    settle({.state = State::Failed, .sentence = std::move(sentence)});
  }
}

void FirstEngine::updates_off(std::string sentence) {
  const std::lock_guard guard(lock_);
  settle(found_ ? Standing{.state = State::Ready} : Standing{.state = State::Failed, .sentence = std::move(sentence)});
}

FirstEngine::Standing FirstEngine::standing() const {
  const std::lock_guard guard(lock_);
  return standing_;
}

FirstEngine::Standing FirstEngine::wait_until(std::chrono::steady_clock::time_point deadline,
                                              const std::atomic<bool>* cancelled) const {
  std::unique_lock hold(lock_);
  ++waiting_;
  while ((standing_.state == State::Judging || standing_.state == State::Waiting) && !(cancelled && *cancelled)) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) break;
    changed_.wait_until(hold, cancelled ? std::min(deadline, now + CANCEL_LOOK) : deadline);
  }
  --waiting_;
  return standing_;
}

int FirstEngine::waiting() const {
  const std::lock_guard guard(lock_);
  return waiting_;
}

}  // namespace quorvane
