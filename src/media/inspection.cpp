#include "media/inspection.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <set>

#include "common/json_values.h"
#include "media/engine/engine.h"
#include "media/link_validation.h"
#include "media/validation_error.h"
#include "webserver/quorvane_handler.h"
#include "webserver/request_checks.h"

namespace quorvane {
namespace {

constexpr std::array<long long, 8> PREFERRED_HEIGHTS = {4320, 2160, 1440, 1080, 720, 480, 360, 240};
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
  return Json::array({quality_option(320, "320 kbps", "Maximum MP3"),
                      quality_option(256, "256 kbps", "High quality"),
                      quality_option(192, "192 kbps", "Balanced"),
                      quality_option(128, "128 kbps", "Smaller file")});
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

std::pair<std::string, std::string> video_quality_label(long long height) {
  const std::string digits = std::to_string(height);
  if (height >= 4320) return {"8K", digits + "p \u00B7 Ultra HD"};
  if (height >= 2160) return {"4K", digits + "p \u00B7 Ultra HD"};
  if (height >= 1440) return {digits + "p", "Quad HD"};
  if (height >= 1080) return {"1080p", "Full HD"};
  if (height >= 720) return {"720p", "HD"};
  return {digits + "p", "Standard"};
}

std::string format_duration(const Json& seconds) {
  long long total = 0;
  if (seconds.is_number_integer()) {
    total = seconds.get<long long>();
  } else if (seconds.is_number_float()) {
    const double value = seconds.get<double>();
    if (!std::isfinite(value)) return "";
    total = static_cast<long long>(std::trunc(std::clamp(value, -9.2e18, 9.2e18)));
  } else if (seconds.is_string() && !seconds.get_ref<const std::string&>().empty()) {
    const auto number = parse_whole_number(seconds.get<std::string>());
    if (!number) return "";
    total = *number;
  } else if (seconds.is_boolean()) {
    total = seconds.get<bool>() ? 1 : 0;
  } else if (seconds.is_structured() && !seconds.empty()) {
    return "";  // a non-empty array or object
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

void answer_inspect(QuorvaneHandler& handler) {
  const Json body = handler.read_json();
  const std::string url = validate_youtube_url(body.contains("url") ? body["url"] : Json());
  handler.send_json(inspect_video(url, installed_engine()));
}

}  // namespace quorvane
