#pragma once
#include "engine/engine_output.h"

namespace quorvane {

// Tells which of a download's events show the engine at work: a byte past the
// furthest of the current stream, a finished stream, a post-processing step
// that starts or ends, the final record. Repeated or lower figures (the
// engine's threads report out of order) are not, nor is anything the engine
// merely prints. Owned by one download; not thread-safe, needs no lock.
class DownloadActivity {
 public:
  bool is_work(const EngineEvent& event);

 private:
  double furthest_bytes_ = 0;  // of the stream being fetched
};

}  // namespace quorvane
