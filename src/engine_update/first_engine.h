#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

namespace quorvane {

// Whether look-ups and downloads may run the engine yet. A packaged copy may
// start without a usable engine and fetch its own; until that is in place
// they wait here, each within its own limit. Once ready it stays ready. Any
// thread; nothing here runs while its lock is held.
class FirstEngine {
 public:
  enum class Start {
    Ready,     // the engine found at start is used as it is
    Judge,     // an engine was found whose version is still to be judged
    NoEngine,  // none was found: Quorvane's own must be fetched
  };
  enum class State {
    Ready,
    Judging,  // the engine found at start is being asked its version
    Waiting,  // for Quorvane's own engine to be fetched
    Failed,
  };
  struct Standing {
    State state = State::Ready;
    std::string sentence{};  // Failed: why there is no engine
    bool operator==(const Standing&) const = default;
  };

  explicit FirstEngine(Start start = Start::Ready);
  FirstEngine(const FirstEngine&) = delete;
  FirstEngine& operator=(const FirstEngine&) = delete;

  // The engine found at start was judged by its version: a usable one is
  // ready; another waits for Quorvane's own, as if none had been found.
  void judged(bool usable);
  // A check of the release channel began: a failure before is past.
  void fetch_began();
  // The check ended with an engine in place (fetched, or the one found).
  void fetched();
  // The check ended without an engine: `sentence` says why.
  void fetch_failed(std::string sentence);
  // No check will be made: an engine found is used as it is; without one,
  // the wait ends with `sentence`.
  void updates_off(std::string sentence);

  Standing standing() const;
  // Waits until ready or failed, until `deadline`, or until `*cancelled`
  // (looked at a few times a second); the standing then.
  Standing wait_until(std::chrono::steady_clock::time_point deadline,
                      const std::atomic<bool>* cancelled = nullptr) const;
  // How many callers wait now; for tests, which must see a wait begin.
  int waiting() const;

 private:
  void settle(Standing standing);  // under the lock

  const bool found_;
  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  Standing standing_;
  std::optional<std::string> failed_while_judging_;
  mutable int waiting_ = 0;
};

}  // namespace quorvane
