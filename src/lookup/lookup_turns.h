#pragma once
#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "lookup/video_card.h"

namespace quorvane {

// Look-ups that run the engine take turns: at most `max_running` at once
// (each engine holds tens of megabytes), the others waiting in the order they
// came. A look-up of a video already being looked up runs nothing: it waits
// for that one and gets its answer, card or failure. Any thread.
class LookupTurns {
 public:
  static constexpr int MAX_RUNNING = 4;

  explicit LookupTurns(int max_running = MAX_RUNNING) : max_running_(max_running) {}
  LookupTurns(const LookupTurns&) = delete;
  LookupTurns& operator=(const LookupTurns&) = delete;

  // The answer for `video` (its id, or its link when it has none): `look_up`
  // runs in this thread once a turn comes, given what is left of
  // `time_limit`, unless a look-up of the same video runs or waits already.
  // Throws what `look_up` threw, or FailureError(NO_ANSWER_IN_TIME) when
  // neither a turn nor the shared answer came within `time_limit`.
  VideoCard take_turn(const std::string& video, std::chrono::milliseconds time_limit,
                      const std::function<VideoCard(std::chrono::milliseconds left)>& look_up);

 private:
  // One look-up and those that share it.
  struct Shared {
    bool answered = false;
    std::unique_ptr<VideoCard> card;
    // Throws a fresh copy of the failure: an exception object is never
    // shared between threads (its message's reference count is not ours).
    std::function<void()> throw_failure;
  };
  // Answers `shared` and lets the next in line go. Called under the lock.
  void answer(const std::string& video, Shared& shared);

  const int max_running_;
  std::mutex lock_;
  std::condition_variable changed_;
  int running_ = 0;
  std::list<const Shared*> line_;  // waiting for a turn, the first come first
  std::map<std::string, std::shared_ptr<Shared>> looking_up_;  // by video, waiting or running
};

}  // namespace quorvane
