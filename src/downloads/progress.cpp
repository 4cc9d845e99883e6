#include "downloads/progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/sentences.h"

namespace quorvane {
namespace {

// The speed is averaged over this many seconds, and shown once the records
// span at least MIN_SPEED_SPAN: the engine's own figure swings from a few KB/s
// to MB/s between two fragments.
constexpr double SPEED_WINDOW = 5.0;
constexpr double MIN_SPEED_SPAN = 1.0;
// Below this (bytes per second) the download is as good as stalled: no speed
// and no time left rather than "0.0 KB/s · more than a day left".
constexpr double MIN_SHOWN_SPEED = 50.0;

double positive_or_zero(const std::optional<double>& value) {
  return value && std::isfinite(*value) && *value > 0 ? *value : 0.0;
}

// Fixed-point formatting of doubles rounds exact halves to even (1.25 -> "1.2").
std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

}  // namespace

double DownloadProgress::band_end() const {
  return mode == MediaMode::Video && completed_parts == 0 ? 70.0 : 94.0;
}

double DownloadProgress::downloading(const ProgressEvent& event, double now) {
  const double done = std::max(stream_done_, positive_or_zero(event.downloaded_bytes));
  if (const double exact = positive_or_zero(event.total_bytes); exact > 0) {
    stream_total_ = exact;
    stream_total_exact_ = true;
  } else if (!stream_total_exact_) {
    stream_total_ = std::max(stream_total_, positive_or_zero(event.total_bytes_estimate));
  }
  if (stream_total_ > 0) stream_total_ = std::max(stream_total_, done);

  // Bytes that came while no total was known count once one is.
  if (stream_total_ > 0 && done > stream_counted_) {
    const double end = band_end();
    percent += (end - percent) * (done - stream_counted_) / (stream_total_ - stream_counted_);
    percent = std::min(percent, end);
    stream_counted_ = done;
  }
  stream_done_ = done;
  add_sample(now);
  return percent;
}

double DownloadProgress::finished_part(const ProgressEvent& event, double now) {
  // The stream's size: the engine's total, from this record or an earlier
  // one, else the bytes seen (an estimate is no size).
  const double done = std::max(stream_done_, positive_or_zero(event.downloaded_bytes));
  const double exact = positive_or_zero(event.total_bytes);
  finished_bytes_ += exact > 0 ? exact : stream_total_exact_ ? std::max(stream_total_, done) : done;
  stream_done_ = stream_counted_ = stream_total_ = 0;
  stream_total_exact_ = false;
  percent = std::max(percent, band_end());
  if (mode == MediaMode::Video) ++completed_parts;
  add_sample(now);
  return percent;
}

long long DownloadProgress::downloaded_bytes() const {
  return static_cast<long long>(finished_bytes_ + stream_done_);
}

std::optional<long long> DownloadProgress::total_bytes() const {
  if (stream_total_ > 0) return static_cast<long long>(finished_bytes_ + stream_total_);
  // Between streams every byte of the job so far is known; within a stream
  // whose size is not, the job's total is not either.
  if (stream_done_ == 0 && finished_bytes_ > 0) return static_cast<long long>(finished_bytes_);
  return std::nullopt;
}

std::optional<double> DownloadProgress::seconds_left() const {
  const auto total = total_bytes();
  if (!speed_ || *speed_ < MIN_SHOWN_SPEED || !total) return std::nullopt;
  return std::max(0.0, static_cast<double>(*total - downloaded_bytes())) / *speed_;
}

void DownloadProgress::add_sample(double now) {
  if (!samples_.empty()) now = std::max(now, samples_.back().time);
  samples_.push_back({now, static_cast<double>(downloaded_bytes())});
  // Keep one sample at or before the window's start, as the average's anchor.
  while (samples_.size() >= 2 && samples_[1].time <= now - SPEED_WINDOW) samples_.pop_front();
  const Sample& anchor = samples_.front();
  const double span = now - anchor.time;
  if (span >= MIN_SPEED_SPAN) speed_ = std::max(0.0, samples_.back().bytes - anchor.bytes) / span;
}

std::string time_left_text(double seconds) {
  if (!(seconds >= 59.5)) return "less than a minute left";
  const long long minutes = std::llround(seconds / 60);
  if (minutes < 60) return "about " + std::to_string(minutes) + " min left";
  if (minutes >= 24 * 60) return "more than a day left";
  const std::string hours = "about " + std::to_string(minutes / 60) + " h";
  return minutes % 60 == 0 ? hours + " left" : hours + " " + std::to_string(minutes % 60) + " min left";
}

std::string speed_text(double bytes_per_second) {
  const double kilobytes = bytes_per_second / 1000;
  if (kilobytes >= 999.5) return fixed(kilobytes / 1000, 1) + " MB/s";
  if (kilobytes >= 9.95) return fixed(kilobytes, 0) + " KB/s";
  return fixed(kilobytes, 1) + " KB/s";
}

std::string size_text(double bytes) {
  bytes = std::max(0.0, bytes);
  if (bytes < 1e6) return std::to_string(std::llround(bytes / 1e3)) + " KB";
  if (bytes < 1e9) return std::to_string(std::llround(bytes / 1e6)) + " MB";
  return fixed(bytes / 1e9, 1) + " GB";
}

std::string progress_detail(std::optional<double> speed, std::optional<double> seconds_left) {
  if (!speed || !std::isfinite(*speed) || *speed < MIN_SHOWN_SPEED) return std::string(sentences::DOWNLOADING);
  std::string detail = speed_text(*speed);
  if (seconds_left && std::isfinite(*seconds_left)) detail += " \u00B7 " + time_left_text(*seconds_left);
  return detail;
}

}  // namespace quorvane
