#include "media/lookup_turns.h"

#include <algorithm>

#include "common/failure.h"
#include "common/sentences.h"

namespace quorvane {

VideoCard LookupTurns::take_turn(const std::string& video, std::chrono::milliseconds time_limit,
                                 const std::function<VideoCard(std::chrono::milliseconds left)>& look_up) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + time_limit;
  std::unique_lock<std::mutex> hold(lock_);

  if (const auto found = looking_up_.find(video); found != looking_up_.end()) {
    const std::shared_ptr<Shared> shared = found->second;
    if (!changed_.wait_until(hold, deadline, [&] { return shared->answered; })) {
      throw FailureError(sentences::NO_ANSWER_IN_TIME);
    }
    if (shared->failure) std::rethrow_exception(shared->failure);
    return *shared->card;
  }

  const auto shared = std::make_shared<Shared>();
  looking_up_.emplace(video, shared);
  const auto place = line_.insert(line_.end(), shared.get());
  const bool turn = changed_.wait_until(
      hold, deadline, [&] { return running_ < max_running_ && line_.front() == shared.get(); });
  line_.erase(place);
  if (!turn) {
    shared->failure = std::make_exception_ptr(FailureError(sentences::NO_ANSWER_IN_TIME));
    answer(video, *shared);
    std::rethrow_exception(shared->failure);
  }
  ++running_;
  changed_.notify_all();  // the next in line may start too
  hold.unlock();

  std::unique_ptr<VideoCard> card;
  std::exception_ptr failure;
  try {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    card = std::make_unique<VideoCard>(look_up(std::max(left, std::chrono::milliseconds(1))));
  } catch (...) {
    failure = std::current_exception();  // shared with those that wait, then thrown here
  }

  hold.lock();
  --running_;
  shared->card = std::move(card);
  shared->failure = failure;
  answer(video, *shared);
  if (failure) std::rethrow_exception(failure);
  return *shared->card;
}

void LookupTurns::answer(const std::string& video, Shared& shared) {
  shared.answered = true;
  looking_up_.erase(video);
  changed_.notify_all();
}

}  // namespace quorvane
