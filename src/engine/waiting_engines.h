#pragma once
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "processes/child_process.h"

namespace quorvane {

// Engines started before their work is known, for one purpose (downloads,
// or look-ups): each has loaded its modules by the time its work comes on
// its standard input, so that work needs no start-up of its own. At most one
// waits at a time; unused, it is ended once it is `fresh_for` old and a
// fresh one with the same options takes its place, so that work after an
// idle hour finds one as warm as work after an idle minute. One thread per
// instance keeps that time. A start that fails, or an engine found ended
// when it is looked at (a sixteenth of `fresh_for` after its start, and when
// its time is up), puts the next start off (RetryWait): by a sixteenth of
// `fresh_for` at first, twice as long after each failure in a row, up to
// `fresh_for`. Any thread.
class WaitingEngines {
 public:
  static constexpr std::chrono::minutes FRESH_FOR{10};

  // Engines are `program`, started among `children`, which must outlive
  // this, and work in `working_folder` (ours when empty).
  WaitingEngines(ChildProcesses& children, std::filesystem::path program,
                 std::chrono::milliseconds fresh_for = FRESH_FOR, std::filesystem::path working_folder = {});
  // Ends the engine that waits, if any, after a start under way has ended;
  // none is started afterwards.
  ~WaitingEngines();
  WaitingEngines(const WaitingEngines&) = delete;
  WaitingEngines& operator=(const WaitingEngines&) = delete;

  // The options of an engine that reads a download's options from its
  // standard input as a configuration.
  static std::vector<std::string> reads_configuration();

  // Starts the program with `options` unless a fresh one with them waits
  // already, or one is being started; it runs on after this returns. Until
  // take() or discard_waiting(), one with these options takes its place
  // when its time is up. One that cannot be started is no failure: the work
  // then starts its own, and the start is tried again later.
  void prepare(const std::vector<std::string>& options = reads_configuration());

  // prepare(options()) on a thread of its own, for options that take a while
  // to learn (the engine's profile). `options` may throw: then nothing starts.
  void prepare_when_known(std::function<std::vector<std::string>()> options);

  // The engine that waits, if it was started with `options` and is still
  // waiting and fresh; nothing otherwise. Either way none waits afterwards,
  // and none is started until the next prepare().
  std::unique_ptr<WaitingChild> take(const std::vector<std::string>& options = reads_configuration());

  // Whether an engine started with `options` waits now (one being started
  // does not yet): what a take() would find, without taking it.
  bool is_waiting(const std::vector<std::string>& options = reads_configuration()) const;

  // Ends the engine that waits and keeps none being started now, or later
  // until the next prepare(): they run the program's file as it was. For
  // when that file has been replaced.
  void discard_waiting();

  // From now on the engine kept waiting has `options`: one waiting with
  // others is replaced at once, as one whose time is up. Nothing starts when
  // none is kept (after a take() or discard_waiting(), until prepare()).
  void keep_with(const std::vector<std::string>& options);

  // Where the engines started here work.
  const std::filesystem::path& working_folder() const;

  struct Waiting;  // what the engine that waits shares with the threads that start and end it

 private:
  std::shared_ptr<Waiting> waiting_;
  std::thread timer_;  // ends and replaces the engine whose time is up; joined by the destructor
};

// How long the next try is put off after tries that failed: `first` after
// one failure, twice the last wait after each further failure in a row,
// never more than `longest` (nor less than `first`); a success starts over.
class RetryWait {
 public:
  RetryWait(std::chrono::milliseconds first, std::chrono::milliseconds longest)
      : first_(first), longest_(std::max(first, longest)), next_(first) {}

  // A try failed: how long the next one waits.
  std::chrono::milliseconds failed() {
    const std::chrono::milliseconds wait = next_;
    next_ = std::min(next_ * 2, longest_);
    return wait;
  }
  void succeeded() { next_ = first_; }

 private:
  std::chrono::milliseconds first_;
  std::chrono::milliseconds longest_;
  std::chrono::milliseconds next_;
};

// The engine's arguments as the text of a configuration it reads: each one
// quoted for its shell-like reader, one per line.
std::string engine_configuration(const std::vector<std::string>& arguments);

}  // namespace quorvane
