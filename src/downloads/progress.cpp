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
// The pace, as a share of the bytes', at which the bar creeps while it is
// ahead of them (a total grew).
constexpr double CREEP = 1.0 / 20;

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

std::size_t DownloadProgress::stream_count() const {
  if (!expected_.streams.empty()) return expected_.streams.size();
  return mode == MediaMode::Video ? 2 : 1;
}

std::optional<double> DownloadProgress::to_come(std::size_t first) const {
  if (first >= stream_count()) return 0.0;
  if (expected_.streams.empty()) return std::nullopt;
  double bytes = 0;
  for (std::size_t i = first; i < expected_.streams.size(); ++i) {
    if (!expected_.streams[i]) return std::nullopt;
    bytes += expected_.streams[i]->bytes;
  }
  return bytes;
}

std::optional<double> DownloadProgress::full_total() const {
  if (in_stream_ && stream_known_ == Known::Nothing) return std::nullopt;
  const auto rest = to_come(in_stream_ ? streams_done_ + 1 : streams_done_);
  if (!rest) return std::nullopt;
  const double total = finished_bytes_ + (in_stream_ ? stream_total_ : 0) + *rest;
  if (total <= 0) return std::nullopt;
  return total;
}

double DownloadProgress::band_start() const {
  return mode == MediaMode::Video && streams_done_ > 0 ? 70.0 : 0.0;
}

double DownloadProgress::band_end() const {
  return mode == MediaMode::Video && streams_done_ == 0 ? 70.0 : 94.0;
}

void DownloadProgress::start_stream(const ProgressEvent& event) {
  in_stream_ = true;
  std::optional<ExpectedSize> expected;
  if (!event.format_id.empty() && !expected_.by_format.empty()) {
    // The format the engine names is the one fetched, whatever the look-up guessed.
    if (const auto found = expected_.by_format.find(event.format_id); found != expected_.by_format.end()) {
      expected = found->second;
    }
  } else if (streams_done_ < expected_.streams.size()) {
    expected = expected_.streams[streams_done_];
  }
  if (expected && expected->bytes > 0) {
    stream_total_ = expected->bytes;
    stream_known_ = expected->exact ? Known::LookUp : Known::Estimate;
  }
  // The bar keeps one way for the whole job: bands that the first stream
  // began on would not meet the bytes' share later on.
  if (streams_done_ == 0) weighed_ = stream_known_ != Known::Nothing && to_come(1).has_value();
}

void DownloadProgress::take_totals(const ProgressEvent& event, double done) {
  if (const double exact = positive_or_zero(event.total_bytes); exact > 0) {
    stream_total_ = exact;
    stream_known_ = Known::Engine;
  } else if (const double estimate = positive_or_zero(event.total_bytes_estimate);
             estimate > 0 && stream_known_ <= Known::Estimate) {
    stream_total_ = std::max(stream_total_, estimate);
    stream_known_ = Known::Estimate;
  }
  if (stream_known_ != Known::Nothing) stream_total_ = std::max(stream_total_, done);
}

void DownloadProgress::advance(double added) {
  double target = 0, end = 0, left = 0;  // left: the bytes still expected before `added` came
  if (weighed_) {
    const auto total = full_total();
    if (!total) return;  // a stream the look-up did not foresee, of no size yet
    end = 94.0;
    target = end * (finished_bytes_ + stream_done_) / *total;
    left = *total - (finished_bytes_ + stream_done_ - added);
  } else if (in_stream_ && stream_known_ != Known::Nothing) {
    end = band_end();
    target = band_start() + (end - band_start()) * stream_done_ / stream_total_;
    left = stream_total_ - (stream_done_ - added);
  } else {
    return;  // bytes that came while no total was known count once one is
  }
  if (target > percent) {
    percent = std::min(target, end);
  } else if (added > 0 && end > percent) {
    // A total grew past the bar: creep on, well behind the bytes' pace.
    percent = std::min(end, percent + (end - percent) * CREEP * added / std::max(left, added));
  }
}

double DownloadProgress::downloading(const ProgressEvent& event, double now) {
  if (!in_stream_) start_stream(event);
  const double done = std::max(stream_done_, positive_or_zero(event.downloaded_bytes));
  take_totals(event, done);
  const double added = done - stream_done_;
  stream_done_ = done;
  advance(added);
  add_sample(now);
  return percent;
}

double DownloadProgress::finished_part(const ProgressEvent& event, double now) {
  if (!in_stream_) start_stream(event);  // a stream already on disk has this record only
  const double done = std::max(stream_done_, positive_or_zero(event.downloaded_bytes));
  const double exact = positive_or_zero(event.total_bytes);
  // The stream's size: the engine's total, from this record or an earlier
  // one, or the look-up's exact size, else the bytes seen (an estimate is no size).
  const bool sized = stream_known_ == Known::Engine || stream_known_ == Known::LookUp;
  const double band_end_before = band_end();
  finished_bytes_ += exact > 0 ? exact : sized ? std::max(stream_total_, done) : done;
  in_stream_ = false;
  stream_done_ = stream_total_ = 0;
  stream_known_ = Known::Nothing;
  ++streams_done_;
  if (mode == MediaMode::Video) ++completed_parts;
  if (!weighed_) {
    percent = std::max(percent, band_end_before);
  } else if (const auto total = full_total()) {
    percent = std::max(percent, std::min(94.0, 94.0 * finished_bytes_ / *total));
  }
  add_sample(now);
  return percent;
}

long long DownloadProgress::downloaded_bytes() const {
  return static_cast<long long>(finished_bytes_ + stream_done_);
}

std::optional<long long> DownloadProgress::total_bytes() const {
  if (const auto total = full_total()) return static_cast<long long>(*total);
  // A stream to come of unknown size: the bytes known so far, while they
  // still say something is to come; never "N of N".
  if (in_stream_ && stream_known_ == Known::Nothing) return std::nullopt;
  const double known = finished_bytes_ + (in_stream_ ? stream_total_ : 0);
  if (static_cast<long long>(known) > downloaded_bytes()) return static_cast<long long>(known);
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
