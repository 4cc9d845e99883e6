#pragma once
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/media_mode.h"
#include "engine/engine_output.h"

namespace quorvane {

// A stream's size as the look-up gave it: the site's own figure (exact), or
// its approximation.
struct ExpectedSize {
  double bytes = 0;
  bool exact = false;

  bool operator==(const ExpectedSize&) const = default;
};

// What the look-up expects a download to fetch.
struct ExpectedStreams {
  // The streams in the order the engine fetches them, each with its size
  // when the look-up knows it. Empty when nothing is known: then a video is
  // taken to have two streams and an audio job one.
  std::vector<std::optional<ExpectedSize>> streams{};
  // Every format of the look-up that has a size, by format id: the engine's
  // records name the one they fetch, which settles a guess that was wrong.
  std::map<std::string, ExpectedSize> by_format{};

  bool operator==(const ExpectedStreams&) const = default;
};

// Folds the engine's per-stream records into job-wide figures: bytes done and
// expected, a percentage that never goes back, and a speed and time left
// averaged over the last few seconds.
//
// The job's total is the sum of every stream's best size: the engine's exact
// total, else the look-up's exact size, else the largest estimate (the
// look-up's approximation or the engine's, which for a fragmented stream
// starts from its first small fragment and then jumps back and forth), never
// less than the bytes seen. Streams still to come count with their expected
// sizes, so the total never reads "N of N" while one remains. When every size
// is known as the first stream starts, the bar is 94 times the job's bytes
// over that total: the streams weigh what they hold. Otherwise it falls back
// on bands, each stream's bytes over its own total: audio 0-94, video 0-70
// for the first stream, 70-94 for later ones. A stream whose size is unknown
// has only the engine's figures; a total that is only a first estimate can
// still put the bar ahead of the bytes there.
//
// The figure never goes back and never exceeds 94 (the worker writes 97 and
// 100 itself). When a total grows past what the bar had reached, the bar
// creeps on at a twentieth of the bytes' pace until they catch up: it neither
// stands still while bytes come nor runs ahead of them by more than a little.
// Owned by one download; not thread-safe, needs no lock.
class DownloadProgress {
 public:
  explicit DownloadProgress(MediaMode mode, ExpectedStreams expected = {})
      : mode(mode), expected_(std::move(expected)) {}

  // A "downloading" record of the current stream, at `now` seconds on a
  // steady clock; returns the job's percentage.
  double downloading(const ProgressEvent& event, double now);
  // The current stream has finished (its record may carry the final size);
  // returns the job's percentage.
  double finished_part(const ProgressEvent& event, double now);

  // The bytes of the whole job: fetched so far, and expected when every
  // stream's size is known. When one to come is not, the bytes known so far,
  // but only while they exceed those fetched.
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
  // How good a stream's total is, worst first.
  enum class Known { Nothing, Estimate, LookUp, Engine };
  struct Sample {
    double time;
    double bytes;
  };
  std::size_t stream_count() const;
  // The expected bytes of the streams from `first` on; nothing when one is unknown.
  std::optional<double> to_come(std::size_t first) const;
  // The job's total when every stream's size is known.
  std::optional<double> full_total() const;
  void start_stream(const ProgressEvent& event);
  void take_totals(const ProgressEvent& event, double done);
  // Moves the figure to the bytes' share, or creeps on when a total grew.
  void advance(double added);
  double band_start() const;
  double band_end() const;
  void add_sample(double now);

  ExpectedStreams expected_;
  std::size_t streams_done_ = 0;  // in every mode
  double finished_bytes_ = 0;     // of the streams already fetched
  bool in_stream_ = false;        // a record of the current stream has come
  bool weighed_ = false;          // every stream's size came from the look-up: one scale for the job
  double stream_done_ = 0;   // the current stream's largest byte count seen
  double stream_total_ = 0;  // its best total, as explained above; 0 while unknown
  Known stream_known_ = Known::Nothing;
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
