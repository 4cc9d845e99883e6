/*
 * Turns a link into the card the front-end shows. inspect_video refuses list links, looks for a
 * recent card, and only then asks the engine for an info record, which build_inspection checks and
 * reshapes; the finished card and its record go back into the records for the next request. The
 * helpers treat the record as untrusted JSON: a field that is missing or of the wrong type leads
 * to a fallback text, a null or a shorter list of qualities.
 */
#include "media/inspection.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <set>

#include "common/json_values.h"
#include "common/validation_error.h"
#include "media/engine/engine.h"
#include "media/error_wording.h"
#include "media/format_facts.h"
#include "media/link_shape.h"
#include "media/lookup_records.h"
#include "media/qualities.h"

namespace quorvane {
namespace {

constexpr std::size_t MAX_VIDEO_QUALITIES = 7;
constexpr std::size_t MAX_FALLBACK_QUALITIES = 6;

std::string text_or(const Json& info, const char* field, const std::string& fallback) {
  return counts_as_missing(info, field) ? fallback : text_of(info[field]);
}

// `size`: the expected file size in bytes, null when unknown.
Json quality_option(long long value, const std::string& label, const std::string& detail,
                    std::optional<long long> size) {
  return Json{{"value", value}, {"label", label}, {"detail", detail}, {"size", size ? Json(*size) : Json()}};
}

// The set drops duplicate heights, as many formats share one, and keeps them in ascending order.
// Heights in PREFERRED_HEIGHTS are offered in that table's order.
Json video_qualities(const Json& info) {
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
  // None of the preferred heights exists, so the video's own are offered, tallest first: {100,
  // 200, 300} becomes 300, 200, 100. Without this a video of unusual shape would show no video
  // quality at all.
  if (chosen.empty()) {
    chosen.assign(heights.rbegin(), heights.rend());
    chosen.resize(std::min(chosen.size(), MAX_FALLBACK_QUALITIES));
  }
  // Only the preferred list can be cut here, as the fallback list is already shorter than this
  // limit. An empty list stays empty and gives an empty array.
  chosen.resize(std::min(chosen.size(), MAX_VIDEO_QUALITIES));
  Json options = Json::array();
  for (const long long height : chosen) {
    const auto [label, detail] = video_quality_label(height);
    // Only heights of `formats` come here.
    options.push_back(quality_option(height, label, detail, video_download_bytes(*formats, height)));
  }
  return options;
}

Json audio_qualities(const Json& duration) {
  Json options = Json::array();
  for (const AudioQuality& quality : AUDIO_QUALITIES) {
    options.push_back(quality_option(quality.bitrate, std::string(quality.label), std::string(quality.detail),
                                     audio_download_bytes(duration, quality.bitrate)));
  }
  return options;
}

// Picks the entry with the largest area: 1280 x 720 (921600) wins over 120 x 90 (10800). The
// record's single "thumbnail" serves when there is no usable list.
std::string choose_thumbnail(const Json& info) {
  const std::string fallback = text_or(info, "thumbnail", "");
  if (counts_as_missing(info, "thumbnails") || !info["thumbnails"].is_array()) return fallback;
  const Json* best = nullptr;
  // Below zero, so that an entry without dimensions, whose area counts as 0, can still be chosen
  // when no other is larger.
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
  // If the winner has no url, the fallback is used; the next largest entry is not tried.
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
    // A value that is present but no whole number gives no text, unlike an absent one, which goes
    // on as 0 and shows "0:00".
    const auto number = whole_number_of(seconds);
    if (!number) return "";
    total = *number;
  }
  // A negative duration shows as "0:00"; otherwise the remainders below would be negative too.
  total = std::max(total, 0LL);
  // 3661 seconds give 1 hour, 61 / 60 = 1 minute and 1 second: "1:01:01". 599 gives 0 hours, 9
  // minutes and 59 seconds, printed without the hours as "9:59".
  const long long hours = total / 3600, minutes = total % 3600 / 60, rest = total % 60;
  // The largest long long has 16 digits of hours, so the text needs at most 23 characters with its
  // terminator.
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
    throw ValidationError(std::string(PLAYLIST_REFUSAL));
  }
  const auto live_status = info.find("live_status");
  if (!counts_as_missing(info, "is_live") ||
      (live_status != info.end() && (*live_status == "is_live" || *live_status == "is_upcoming"))) {
    throw ValidationError(std::string(LIVE_REFUSAL));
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
      {"audioQualities", audio_qualities(duration)},
  };
}

Json inspect_video(const std::string& url, Engine& engine, LookupRecords& records) {
  // Comes before prepare_download, so a link that is refused starts no engine.
  refuse_list_links(url);
  // The engine a download needs gets ready while the user reads the card.
  engine.prepare_download();
  const std::string video_id = link_shape(url).video_id;
  if (!video_id.empty()) {
    // A link without a recognisable video id skips the records and always costs a look-up.
    if (auto card = records.recent_card(video_id)) return std::move(*card);
  }
  Json info;
  try {
    info = engine.look_up(url, LookupSettings{});  // the engine has ended here
  } catch (const std::runtime_error& failure) {
    // A premiere not yet begun fails the look-up itself: a refusal, like a live stream.
    if (announces_upcoming_stream(failure.what())) throw ValidationError(std::string(LIVE_REFUSAL));
    // Rethrown as it is, so that failure_of can still tell an EngineError by its type.
    throw;
  }
  // Built before anything is kept: a record that is refused throws here and never reaches
  // `records`.
  Json card = build_inspection(info, url);
  // Only a record of the video the link names may start its download.
  if (!video_id.empty() && text_or(info, "id", "") == video_id) records.keep(video_id, info, card);
  return card;
}

}  // namespace quorvane
