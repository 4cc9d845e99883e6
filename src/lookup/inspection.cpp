#include "lookup/inspection.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <set>

#include "common/failure.h"
#include "common/json_values.h"
#include "common/sentences.h"
#include "engine/engine.h"
#include "engine/error_wording.h"
#include "links/link_shape.h"
#include "lookup/format_facts.h"
#include "lookup/lookup_records.h"
#include "lookup/lookup_turns.h"
#include "lookup/qualities.h"

namespace quorvane {
namespace {

constexpr std::size_t MAX_VIDEO_QUALITIES = 7;
constexpr std::size_t MAX_FALLBACK_QUALITIES = 6;

std::string text_or(const Json& info, const char* field, const std::string& fallback) {
  return counts_as_missing(info, field) ? fallback : text_of(info[field]);
}

std::vector<QualityOption> video_qualities(const Json& info) {
  std::set<long long> heights;
  const auto formats = info.find("formats");
  if (formats != info.end() && formats->is_array()) {
    for (const Json& format : *formats) {
      const auto size = picture_size(format);
      // A download may ask for no more than MAX_VIDEO_HEIGHT: offer no more.
      if (size && *size <= MAX_VIDEO_HEIGHT) heights.insert(*size);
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
  std::vector<QualityOption> options;
  for (const long long height : chosen) {
    auto [label, detail] = video_quality_label(height);
    // Only heights of `formats` come here.
    options.push_back({height, std::move(label), std::move(detail), video_download_bytes(*formats, height),
                       plays_everywhere(*formats, height)});
  }
  return options;
}

std::vector<QualityOption> audio_qualities(const Json& duration) {
  std::vector<QualityOption> options;
  for (const AudioQuality& quality : AUDIO_QUALITIES) {
    options.push_back({quality.bitrate, std::string(quality.label), std::string(quality.detail),
                       audio_download_bytes(duration, quality.bitrate), true});
  }
  return options;
}

// The engine's count of views: a whole number, or nothing.
std::optional<long long> view_count(const Json& info) {
  const auto found = info.find("view_count");
  if (found == info.end() || !found->is_number_integer()) return std::nullopt;
  return found->get<long long>();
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

VideoCard build_inspection(const Json& info, const std::string& url) {
  if (!info.is_object() || (info.contains("_type") && info["_type"] == "playlist")) {
    throw FailureError(sentences::PLAYLIST);
  }
  const auto live_status = info.find("live_status");
  if (!counts_as_missing(info, "is_live") ||
      (live_status != info.end() && (*live_status == "is_live" || *live_status == "is_upcoming"))) {
    throw FailureError(sentences::LIVE);
  }
  const Json duration = info.contains("duration") ? info["duration"] : Json();
  const std::string channel_fallback = text_or(info, "uploader", std::string(sentences::DEFAULT_CHANNEL));
  return VideoCard{
      .id = text_or(info, "id", ""),
      .title = text_or(info, "title", std::string(sentences::UNTITLED_VIDEO)),
      .channel = text_or(info, "channel", channel_fallback),
      .duration_text = format_duration(duration),
      .view_count = view_count(info),
      .thumbnail = choose_thumbnail(info),
      .webpage_url = text_or(info, "webpage_url", url),
      .video_qualities = video_qualities(info),
      .audio_qualities = audio_qualities(duration),
      .url = url,
  };
}

VideoCard inspect_video(const std::string& url, const LinkShape& shape, Engine& engine, LookupRecords& records,
                        LookupTurns& turns) {
  refuse_unless_video(shape);
  const LookupSettings settings{};
  VideoCard card = turns.take_turn(
      shape.video_id.empty() ? url : shape.video_id, settings.time_limit,
      [&](std::chrono::milliseconds left) {
        LookupSettings within = settings;
        within.time_limit = left;  // the wait for a turn counts
        Json info;
        try {
          info = engine.look_up(shape.engine_link, within);  // the engine has ended here
        } catch (const EngineError& failure) {
          // A premiere not yet begun fails the look-up itself: a refusal, like a live stream.
          if (announces_upcoming_stream(failure.what())) throw FailureError(sentences::LIVE);
          throw;
        }
        VideoCard built = build_inspection(info, url);
        // Only a record of the video the link names may start its download.
        if (!shape.video_id.empty() && built.id == shape.video_id) records.keep(shape.video_id, info, built);
        return built;
      });
  card.url = url;  // a look-up shared by another link of the same video
  return card;
}

}  // namespace quorvane
