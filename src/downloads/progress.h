#pragma once
#include <deque>
#include <optional>
#include <string>

#include "common/media_mode.h"
#include "engine/engine_output.h"

namespace quorvane {

// Folds the engine's per-stream records into job-wide figures: bytes done and
// expected, a percentage that never goes back, and a speed and time left
// averaged over the last few seconds.
//
// Bands: audio 0-94 for its stream; video 0-70 for the first stream, 70-94
// for later ones. The model never exceeds 94: the worker writes 97 and 100
// itself. Within a band the figure follows the bytes: each new byte moves it
// by its share of the bytes still expected, so a total that grows (the
// engine's estimate for a fragmented stream starts from the first, small
// fragment) slows the bar down instead of holding it still, and a total
// that is right from the start gives exactly bytes over total.
//
// A stream's total is the engine's own once it gives one, else the largest
// estimate seen: the estimate of a fragmented stream jumps back and forth.
// Owned by one download; not thread-safe, needs no lock.
class DownloadProgress {
 public:
  explicit DownloadProgress(MediaMode mode) : mode(mode) {}

  // A "downloading" record of the current stream, at `now` seconds on a
  // steady clock; returns the job's percentage.
  double downloading(const ProgressEvent& event, double now);
  // The current stream has finished (its record may carry the final size);
  // returns the job's percentage.
  double finished_part(const ProgressEvent& event, double now);

  // The bytes of the whole job: fetched so far, and expected as far as known.
  long long downloaded_bytes() const;
  std::optional<long long> total_bytes() const;
  // Bytes per second over the last few seconds; nothing until records span
  // a second or more.
  std::optional<double> speed() const { return speed_; }
  // Seconds until the known bytes are in, at that speed.
  std::optional<double> seconds_left() const;

  MediaMode mode;
  int completed_parts = 0;  // streams finished, counted in video jobs only
  double percent = 0.0;     // the last figure returned

 private:
  struct Sample {
    double time;
    double bytes;
  };
  double band_end() const;
  void add_sample(double now);

  double finished_bytes_ = 0;  // of the streams already fetched
  double stream_done_ = 0;     // the current stream's largest byte count seen
  double stream_counted_ = 0;  // its bytes already moved into the percentage
  double stream_total_ = 0;    // its total as explained above; 0 while unknown
  bool stream_total_exact_ = false;
  std::deque<Sample> samples_;  // job bytes over the speed window, oldest first
  std::optional<double> speed_;
};

// The time left as a person reads it: "less than a minute left",
// "about 2 min left", "about 1 h 5 min left".
std::string time_left_text(double seconds);

// A speed in bytes per second: "0.7 KB/s", "12 KB/s", "1.4 MB/s" (1 KB =
// 1000 bytes, as the page writes sizes).
std::string speed_text(double bytes_per_second);

// A byte count as the page writes it: "205 KB", "310 MB", "1.2 GB" (1 KB =
// 1000 bytes; whole KB and MB, GB to one decimal).
std::string size_text(double bytes);

// The detail line of a running download: "0.7 KB/s · about 2 min left", the
// speed alone, or the fallback text when the speed is not known yet.
std::string progress_detail(std::optional<double> speed, std::optional<double> seconds_left);

}  // namespace quorvane
