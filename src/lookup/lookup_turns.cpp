#include "lookup/lookup_turns.h"

#include <algorithm>
#include <system_error>

#include "common/failure.h"
#include "common/sentences.h"
#include "engine/error_wording.h"

namespace quorvane {
namespace {

// What throws a copy of the exception being handled, built from values only.
std::function<void()> copier_of_current_exception() {
  try {
    throw;
  } catch (const FailureError& failure) {
    return [kind = failure.kind(), sentence = std::string(failure.what())] { throw FailureError(kind, sentence); };
  } catch (const EngineError& failure) {
    return [report = failure.report()] { throw EngineError(report); };
  } catch (const std::system_error& failure) {
    return [code = failure.code(), text = std::string(failure.what())] { throw std::system_error(code, text); };
  } catch (const std::exception& failure) {
    return [text = std::string(failure.what())] { throw std::runtime_error(text); };
  } catch (...) {
    return [] { throw std::runtime_error("look-up failed"); };
  }
}

}  // namespace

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
    if (shared->throw_failure) shared->throw_failure();
    return *shared->card;
  }

  const auto shared = std::make_shared<Shared>();
  looking_up_.emplace(video, shared);
  const auto place = line_.insert(line_.end(), shared.get());
  const bool turn = changed_.wait_until(
      hold, deadline, [&] { return running_ < max_running_ && line_.front() == shared.get(); });
  line_.erase(place);
  if (!turn) {
    shared->throw_failure = [] { throw FailureError(sentences::NO_ANSWER_IN_TIME); };
    answer(video, *shared);
    shared->throw_failure();
  }
  ++running_;
  changed_.notify_all();  // the next in line may start too
  hold.unlock();

  std::unique_ptr<VideoCard> card;
  std::exception_ptr failure;  // thrown here only; those that wait get copies
  std::function<void()> throw_copy;
  try {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    card = std::make_unique<VideoCard>(look_up(std::max(left, std::chrono::milliseconds(1))));
  } catch (...) {
    failure = std::current_exception();
    throw_copy = copier_of_current_exception();
  }

  hold.lock();
  --running_;
  shared->card = std::move(card);
  shared->throw_failure = std::move(throw_copy);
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
