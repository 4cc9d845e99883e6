/*
 * Maps per-stream percentages onto one job figure, and formats a record's speed and eta as text.
 * Both downloading and finished_part pass their target through advance, which keeps the highest
 * value so far, so a later stream restarting at 0 cannot pull the figure back.
 */
#include "media/progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/sentences.h"

namespace quorvane {

double DownloadProgress::advance(double target) {
  percent = std::max(percent, target);
  return percent;
}

double DownloadProgress::downloading(double raw_percent) {
  const double raw = std::max(0.0, std::min(100.0, raw_percent));
  double target = 0.0;
  if (is_audio()) {
    target = raw * 0.94;
  } else if (completed_parts == 0) {
    target = raw * 0.7;
  } else {
    // With one part completed, raw 50 gives 70 + 12 = 82; in the first stream it gives 35.
    target = 70 + raw * 0.24;
  }
  return advance(std::min(target, 94.0));
}

double DownloadProgress::finished_part() {
  if (is_audio()) return advance(94.0);
  ++completed_parts;
  return advance(completed_parts == 1 ? 70.0 : 94.0);
}

std::string progress_detail(const ProgressEvent& progress) {
  // Fixed-point formatting of doubles rounds exact halves to even (1.25 -> "1.2").
  const auto fixed = [](double value, int decimals) {
    // Room for the largest double, which has 309 digits before the point.
    char text[400];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return std::string(text);
  };

  std::string speed_part;
  if (const auto speed = progress.speed; speed && *speed != 0) {
    // 2621440 gives "2.5 MB/s" and 2048 gives "2 KB/s"; below 1024 the speed is left out.
    if (*speed >= 1048576) {
      speed_part = fixed(*speed / 1048576, 1) + " MB/s";
    } else if (*speed >= 1024) {
      speed_part = fixed(*speed / 1024, 0) + " KB/s";
    }
  }
  std::string time_part;
  if (const auto eta = progress.eta; eta && std::isfinite(*eta)) {
    // + 0.0 turns the -0 of a small negative eta into 0.
    time_part = fixed(std::trunc(*eta) + 0.0, 0) + "s remaining";
  }
  if (!speed_part.empty() && !time_part.empty()) return speed_part + " \u00B7 " + time_part;
  if (!speed_part.empty()) return speed_part;
  if (!time_part.empty()) return time_part;
  return std::string(sentences::DOWNLOADING);
}

}  // namespace quorvane
