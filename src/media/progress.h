#pragma once
#include <string>

#include "media/engine/engine_output.h"
#include "media/media_mode.h"

namespace quorvane {

// Folds the engine's per-stream percentages into one job-wide figure that
// never goes back. Bands: audio 0-94 for its stream; video 0-70 for the first
// stream, 70-94 for later ones. The model never exceeds 94: the worker writes
// 97 and 100 itself. Owned by one download; not thread-safe, needs no lock.
class DownloadProgress {
 public:
  explicit DownloadProgress(MediaMode mode) : mode(mode) {}

  // The current stream is at `raw_percent` (clamped to 0-100); returns the job's percentage.
  double downloading(double raw_percent);
  // One stream has finished; returns the job's percentage.
  double finished_part();

  MediaMode mode;
  int completed_parts = 0;  // streams finished, counted in video jobs only
  double percent = 0.0;     // the last figure returned

 private:
  bool is_audio() const { return mode == MediaMode::Audio; }
  double advance(double target);
};

// The detail line for a progress record's speed (bytes per second) and eta
// (seconds left): "2.5 MB/s · 20s remaining", or the fallback text when
// neither is known.
std::string progress_detail(const ProgressEvent& progress);

}  // namespace quorvane
