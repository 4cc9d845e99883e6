#include "media/inspection.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <set>

#include "common/json_values.h"
#include "media/engine/engine.h"
#include "common/validation_error.h"
#include "media/qualities.h"

namespace quorvane {
namespace {

constexpr std::size_t MAX_VIDEO_QUALITIES = 7;
constexpr std::size_t MAX_FALLBACK_QUALITIES = 6;

std::string text_or(const Json& info, const char* field, const std::string& fallback) {
  return counts_as_missing(info, field) ? fallback : text_of(info[field]);
}

Json quality_option(long long value, const std::string& label, const std::string& detail) {
  return Json{{"value", value}, {"label", label}, {"detail", detail}};
}

Json video_qualities(const Json& info) {
  std::set<long long> heights;
  const auto formats = info.find("formats");
  if (formats != info.end() && formats->is_array()) {
    for (const Json& format : *formats) {
      if (counts_as_missing(format, "height")) continue;
      const auto codec = format.find("vcodec");
      if (codec == format.end() || codec->is_null() || *codec == "none") continue;
      const Json& height = format["height"];
      if (!height.is_number()) continue;
      const double value = height.get<double>();
      if (!std::isfinite(value)) continue;
      heights.insert(static_cast<long long>(std::trunc(value)));
    }
  }
  std::vector<long long> chosen;
  for (const long long height : PREFERRED_HEIGHTS) {
    if (heights.contains(height)) chosen.push_back(height);
  }
  if (chosen.empty()) {
    chosen.assign(heights.rbegin(), heights.rend());
    chosen.resize(std::min(chosen.size(), MAX_FALLBACK_QUALITIES));
  }
  chosen.resize(std::min(chosen.size(), MAX_VIDEO_QUALITIES));
  Json options = Json::array();
  for (const long long height : chosen) {
    const auto [label, detail] = video_quality_label(height);
    options.push_back(quality_option(height, label, detail));
  }
  return options;
}

Json audio_qualities() {
  Json options = Json::array();
  for (const AudioQuality& quality : AUDIO_QUALITIES) {
    options.push_back(quality_option(quality.bitrate, std::string(quality.label), std::string(quality.detail)));
  }
  return options;
}

std::string choose_thumbnail(const Json& info) {
  const std::string fallback = text_or(info, "thumbnail", "");
  if (counts_as_missing(info, "thumbnails") || !info["thumbnails"].is_array()) return fallback;
  const Json* best = nullptr;
  double best_area = -1;
  for (const Json& entry : info["thumbnails"]) {
    const auto dimension = [&](const char* field) {
      return !counts_as_missing(entry, field) && entry[field].is_number()
                 ? entry[field].get<double>()
                 : 0.0;
    };
    const double area = dimension("width") * dimension("height");
    if (area > best_area) {  // the first of equal areas wins
      best = &entry;
      best_area = area;
    }
  }
  if (best == nullptr || !best->is_object() || !best->contains("url") || (*best)["url"].is_null()) {
    return fallback;
  }
  return text_of((*best)["url"]);
}

}  // namespace

std::string format_duration(const Json& seconds) {
  // Absent, null, empty text and empty containers read as no time at all.
  long long total = 0;
  if (!seconds.is_null() && !(seconds.is_string() && seconds.get_ref<const std::string&>().empty()) &&
      !(seconds.is_structured() && seconds.empty())) {
    const auto number = whole_number_of(seconds);
    if (!number) return "";
    total = *number;
  }
  total = std::max(total, 0LL);
  const long long hours = total / 3600, minutes = total % 3600 / 60, rest = total % 60;
  char text[48];
  if (hours != 0) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", hours, minutes, rest);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", minutes, rest);
  }
  return text;
}

Json build_inspection(const Json& info, const std::string& url) {
  if (!info.is_object() || (info.contains("_type") && info["_type"] == "playlist")) {
    throw ValidationError("Paste a link to one video rather than a playlist.");
  }
  const auto live_status = info.find("live_status");
  if (!counts_as_missing(info, "is_live") ||
      (live_status != info.end() && (*live_status == "is_live" || *live_status == "is_upcoming"))) {
    throw ValidationError("Live and upcoming streams are not supported yet.");
  }
  const Json duration = info.contains("duration") ? info["duration"] : Json();
  return Json{
      {"id", text_or(info, "id", "")},
      {"title", text_or(info, "title", "Untitled video")},
      {"channel", text_or(info, "channel", text_or(info, "uploader", "YouTube"))},
      {"durationText", format_duration(duration)},
      {"viewCount", info.contains("view_count") ? info["view_count"] : Json()},
      {"thumbnail", choose_thumbnail(info)},
      {"webpageUrl", text_or(info, "webpage_url", url)},
      {"videoQualities", video_qualities(info)},
      {"audioQualities", audio_qualities()},
  };
}

Json inspect_video(const std::string& url, Engine& engine) {
  const Json info = engine.look_up(url, LookupSettings{});  // the engine has ended here
  return build_inspection(info, url);
}

}  // namespace quorvane
