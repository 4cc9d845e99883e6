#pragma once
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "engine/engine_output.h"

namespace quorvane {

// Tells which of a download's events show the engine at new work: a byte
// past the furthest of its stream (by format), a stream's first "finished",
// a post-processing step's first "started" and first "finished" (by name),
// the first final record. Anything seen before (repeated or lower figures,
// as the engine's threads report out of order; a stream finished again; a
// step that starts over and over) is not, nor is anything the engine merely
// prints: an engine that repeats itself cannot keep a hung download alive.
// Owned by one download; not thread-safe, needs no lock.
class DownloadActivity {
 public:
  bool is_work(const EngineEvent& event);

  // At most this many streams and steps are told apart; past them nothing
  // new counts, so an engine that invents names cannot grow this for ever.
  static constexpr std::size_t MAX_NAMES = 64;

 private:
  std::map<std::string, double> furthest_bytes_;              // by format id
  std::set<std::string> finished_streams_;                    // format ids
  std::set<std::pair<std::string, std::string>> steps_seen_;  // (status, postprocessor)
  bool done_ = false;
};

}  // namespace quorvane
