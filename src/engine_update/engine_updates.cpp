#include "engine_update/engine_updates.h"

#include <chrono>
#include <thread>
#include <utility>

#include "common/sentences.h"
#include "processes/child_process.h"

namespace quorvane {

void EngineUpdates::start(Wiring wiring) {
  {
    const std::lock_guard guard(lock_);
    if (wiring_ || off_) return;
    wiring_ = std::make_shared<const Wiring>(std::move(wiring));
  }
  // Detached: it sleeps for a day between checks and ends with the process.
  std::thread([this] {
    while (true) {
      check_now();
      std::this_thread::sleep_for(std::chrono::hours(24));
    }
  }).detach();
}

void EngineUpdates::check_now() {
  std::shared_ptr<const Wiring> wiring;
  {
    const std::lock_guard guard(lock_);
    if (!wiring_ || checking_ || off_) return;
    wiring = wiring_;
  }
  // The settings file is read outside the lock.
  if (!wiring->allowed()) {
    if (first_) first_->updates_off(std::string(sentences::NO_ENGINE_UPDATES_OFF));
    return;
  }
  {
    const std::lock_guard guard(lock_);
    if (checking_) return;
    checking_ = true;
    status_ = {.state = EngineUpdateStatus::State::Checking};
  }
  if (first_) first_->fetch_began();
  std::thread([this, wiring] { check(wiring); }).detach();
}

void EngineUpdates::turn_off() {
  std::function<void()> reaction;
  {
    const std::lock_guard guard(lock_);
    off_ = true;
    reaction = std::exchange(when_turned_off_, nullptr);
  }
  if (first_) first_->updates_off(std::string(sentences::PACKAGED_ENGINE_OFF));
  if (reaction) reaction();
}

void EngineUpdates::tell(FirstEngine& first) { first_ = &first; }

void EngineUpdates::when_turned_off(std::function<void()> reaction) {
  const std::lock_guard guard(lock_);
  when_turned_off_ = std::move(reaction);
}

std::optional<FirstEngine::Standing> EngineUpdates::first_engine() const {
  if (!first_) return std::nullopt;
  return first_->standing();
}

EngineUpdateStatus EngineUpdates::status() const {
  std::shared_ptr<const Wiring> wiring;
  {
    const std::lock_guard guard(lock_);
    if (checking_) return status_;
    if (off_) return {.state = EngineUpdateStatus::State::Off};
    wiring = wiring_;
  }
  // The settings file is read outside the lock; a check that begins
  // meanwhile is seen at the next ask.
  if (wiring && !wiring->allowed()) return {.state = EngineUpdateStatus::State::Off};
  const std::lock_guard guard(lock_);
  return status_;
}

std::chrono::sys_days EngineUpdates::today() const {
  TodayClock clock;
  {
    const std::lock_guard guard(lock_);
    clock = clock_;
  }
  return clock();
}

void EngineUpdates::set_clock(TodayClock clock) {
  const std::lock_guard guard(lock_);
  clock_ = std::move(clock);
}

void EngineUpdates::check(std::shared_ptr<const Wiring> wiring) {
  EngineUpdateStatus ended;
  try {
    const UpdateRequest request{
        .runtime_folder = wiring->runtime_folder,
        .engine_in_use = wiring->engine_in_use,
        .when = UpdateWhen::NewerRelease,
        .path_variable = wiring->path_variable,
        .installed_version = wiring->version_in_use ? std::optional(wiring->version_in_use()) : std::nullopt};
    const UpdateOutcome outcome =
        update_engine(request, wiring->channel, *wiring->children, [&](const std::string& version) {
          const std::lock_guard guard(lock_);
          status_ = {.state = EngineUpdateStatus::State::Fetching, .version = version};
        });
    switch (outcome.result) {
      case UpdateOutcome::Result::Updated:
        wiring->installed(outcome.engine);
        ended = {.state = EngineUpdateStatus::State::Done, .version = outcome.version};
        break;
      case UpdateOutcome::Result::Current:
        ended = {.state = EngineUpdateStatus::State::Done};
        break;
      case UpdateOutcome::Result::Refused:
        ended = {.state = EngineUpdateStatus::State::Failed, .error = outcome.sentence};
        break;
    }
  } catch (const StoppingError&) {
    return;  // the application is ending: nobody will ask again
  } catch (const std::exception&) {
    ended = {.state = EngineUpdateStatus::State::Failed,
             .error = std::string(wiring->engine_in_use ? sentences::ENGINE_CHECK_FAILED
                                                        : sentences::ENGINE_FIRST_FETCH_FAILED)};
  }
  // Told before the status says so: whoever sees the check ended finds the
  // waiting look-ups already let go.
  if (first_) {
    if (ended.state == EngineUpdateStatus::State::Done) {
      first_->fetched();
    } else {
      first_->fetch_failed(ended.error);
    }
  }
  if (wiring->complete_engine && (ended.state == EngineUpdateStatus::State::Done || wiring->engine_in_use)) {
    try {
      std::string failure = wiring->complete_engine();
      // The engine's own failure says more than the runtime's.
      if (!failure.empty() && ended.state == EngineUpdateStatus::State::Done) {
        ended = {.state = EngineUpdateStatus::State::Failed, .error = std::move(failure)};
      }
    } catch (const StoppingError&) {
      return;
    }
  }
  const std::lock_guard guard(lock_);
  status_ = ended;
  checking_ = false;
}

}  // namespace quorvane
