#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine_update/engine_today.h"
#include "engine_update/engine_updater.h"
#include "engine_update/first_engine.h"

namespace quorvane {

class ChildProcesses;

// Where the application's own engine update stands.
struct EngineUpdateStatus {
  enum class State { None, Checking, Fetching, Done, Failed, Off };
  // None: no check has begun in this run; Off: updates are turned off (the
  // command line or the settings), so none will be made.
  State state = State::None;
  // Fetching: the release on its way, when known; Done: the version put in
  // place ("" when the installed engine was already the newest).
  std::string version{};
  std::string error{};  // Failed: the sentence that says why
};

// Keeps Quorvane's own engine current while it runs: a check at start, one
// a day, and one whenever asked, each on a thread of its own, one at a time.
// Idle until started. Any thread. Once started it must never be destroyed:
// its threads use it until the process ends.
class EngineUpdates {
 public:
  struct Wiring {
    ChildProcesses* children = nullptr;  // must outlive this
    std::filesystem::path runtime_folder;
    std::optional<std::filesystem::path> engine_in_use;  // as found at start
    std::string path_variable;
    UpdateChannel channel;
    // The version of the engine in use, as learnt at start or after an
    // update (it may wait for that); the check then runs no engine of its own.
    std::function<std::string()> version_in_use;
    // Asked before each check: the person's choice in the settings.
    std::function<bool()> allowed = [] { return true; };
    // Called on the checking thread once a new engine is in place at
    // `engine`, before the status says so.
    std::function<void(const std::filesystem::path& engine)> installed = [](const std::filesystem::path&) {};
    // Called on the checking thread after each check that leaves an engine
    // in place, once look-ups no longer wait for it: brings what else the
    // engine needs (a JavaScript runtime); returns the sentence of a
    // failure, "" otherwise. The status says the check ended only after it.
    std::function<std::string()> complete_engine{};
  };

  // Checks now, then once a day. Only the first call counts.
  void start(Wiring wiring);

  // Begins a check unless one runs, checks were not started, or the
  // settings turn them off. Returns at once.
  void check_now();

  // Turns checks off for this run (--no-engine-update): the status says
  // Off from then on. Call it instead of start().
  void turn_off();

  // Look-ups and downloads wait on `first` until an engine is in place:
  // each check tells it how it went, and so does learning that none will be
  // made. Call before start() or turn_off(); `first` must outlive this.
  void tell(FirstEngine& first);
  // Called once by turn_off(), on its thread: for a run that has no engine
  // and, without updates, can get none. Call before turn_off().
  void when_turned_off(std::function<void()> reaction);
  // Where the first engine stands, when one is awaited at all.
  std::optional<FirstEngine::Standing> first_engine() const;

  // Off while updates are turned off, unless a check already runs (it
  // ends as it would have); otherwise where the last check stands. Asks the
  // settings outside the lock.
  EngineUpdateStatus status() const;

  // The day the engine's age is judged on. Any thread.
  std::chrono::sys_days today() const;
  // For tests, before anything asks.
  void set_clock(TodayClock clock);

 private:
  void check(std::shared_ptr<const Wiring> wiring);

  mutable std::mutex lock_;  // guards what follows; never held across the check
  std::shared_ptr<const Wiring> wiring_;
  bool checking_ = false;
  bool off_ = false;
  EngineUpdateStatus status_;
  TodayClock clock_ = today_from_environment;
  FirstEngine* first_ = nullptr;  // set before anything runs, then only read
  std::function<void()> when_turned_off_;
};

}  // namespace quorvane
