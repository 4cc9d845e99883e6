#pragma once
#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "support/temp_folder.h"

namespace quorvane::testing {

// The engine stand-in's gate (QUORVANE_ENGINE_EVENT_GATE): the engine holds
// after each stream's end and each post-processing start until the test lets
// that step go, so that the state the step leads to is seen however busy the
// machine is, and no time is spent waiting when it is not. Not thread-safe.
class EngineGate {
 public:
  struct Step {
    std::string name;  // "ID.PID.N": the N-th step of the stand-in with that pid, fetching video ID
    std::string line;  // the engine's line just relayed, its end included
  };

  EngineGate() = default;
  // Lets every engine still held go on.
  ~EngineGate();
  EngineGate(const EngineGate&) = delete;
  EngineGate& operator=(const EngineGate&) = delete;

  // The environment setting that puts the stand-in behind this gate.
  std::pair<std::string, std::string> setting() const;
  // The oldest held step not handed out before, if there is one now.
  std::optional<Step> waiting();
  // The same, waited for up to `limit` (which only bounds a failing test).
  std::optional<Step> next(std::chrono::milliseconds limit = std::chrono::seconds(60));
  // Lets that step's engine go on.
  void release(const Step& step);
  // Lets every step go, those held now and those to come.
  void open();

 private:
  TempFolder folder_;
  std::set<std::string> handed_out_;
};

}  // namespace quorvane::testing
