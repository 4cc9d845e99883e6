#pragma once
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/child_process.h"

namespace quorvane {

// Engines started ahead of their download: each reads its download's options
// from its standard input as a configuration, and has loaded its modules by
// the time they come, so a download from a look-up's record needs no
// start-up of its own. At most one waits at a time; unused, it is ended once
// it is `fresh_for` old (it holds memory while it waits). Any thread.
class WaitingEngines {
 public:
  static constexpr std::chrono::minutes FRESH_FOR{10};

  // Engines are `program`, started among `children`, which must outlive
  // this, and work in `working_folder` (ours when empty).
  WaitingEngines(ChildProcesses& children, std::filesystem::path program,
                 std::chrono::milliseconds fresh_for = FRESH_FOR, std::filesystem::path working_folder = {});
  // Ends the engine that waits, if any.
  ~WaitingEngines();
  WaitingEngines(const WaitingEngines&) = delete;
  WaitingEngines& operator=(const WaitingEngines&) = delete;

  // Starts an engine unless a fresh one waits already; it runs on after this
  // returns. One that cannot be started is no failure: the download then
  // starts its own.
  void prepare();

  // The engine that waits, if it is still waiting and fresh; nothing
  // otherwise. Either way none waits afterwards.
  std::unique_ptr<WaitingChild> take();

  // Where the engines started here work.
  const std::filesystem::path& working_folder() const { return working_folder_; }

  struct Waiting;  // the engine that waits, shared with the timer that ends it

 private:
  ChildProcesses& children_;
  std::filesystem::path program_;
  std::chrono::milliseconds fresh_for_;
  std::filesystem::path working_folder_;
  std::shared_ptr<Waiting> waiting_;
};

// The engine's arguments as the text of a configuration it reads: each one
// quoted for its shell-like reader, one per line.
std::string engine_configuration(const std::vector<std::string>& arguments);

}  // namespace quorvane
