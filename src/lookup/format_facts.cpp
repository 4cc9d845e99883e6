#include "lookup/format_facts.h"

#include <cmath>
#include <string_view>
#include <tuple>

#include "common/json_values.h"

namespace quorvane {
namespace {

// A number of at least 1, truncated, up to a bound that keeps every sum and
// product here in range; nothing otherwise.
std::optional<long long> positive(const Json& value) {
  if (!value.is_number()) return std::nullopt;
  const double number = std::trunc(value.get<double>());
  if (!(number >= 1 && number <= 1e12)) return std::nullopt;  // NaN fails too
  return static_cast<long long>(number);
}

std::optional<long long> positive(const Json& record, const char* field) {
  if (!record.is_object() || counts_as_missing(record, field)) return std::nullopt;
  return positive(record[field]);
}

bool has_codec(const Json& format, const char* field) {
  const auto codec = format.find(field);
  return codec != format.end() && !codec->is_null() && *codec != "none";
}

bool codec_starts_with(const Json& format, const char* field, std::initializer_list<std::string_view> names) {
  const auto codec = format.find(field);
  if (codec == format.end() || !codec->is_string()) return false;
  const std::string& text = codec->get_ref<const std::string&>();
  for (const std::string_view name : names) {
    if (text.starts_with(name)) return true;
  }
  return false;
}

std::optional<long long> bytes_of(const Json& format) {
  if (const auto exact = positive(format, "filesize")) return exact;
  return positive(format, "filesize_approx");
}

// The first of `formats` for which `better` holds against every other, by a
// rank where a higher value wins; ties go to the later format, as the engine
// lists formats worst first.
template <class Rank>
const Json* best_of(const Json& formats, Rank rank) {
  const Json* best = nullptr;
  for (const Json& format : formats) {
    const auto value = rank(format);
    if (!value) continue;
    if (best == nullptr || *value >= *rank(*best)) best = &format;
  }
  return best;
}

}  // namespace

std::optional<long long> picture_size(const Json& format) {
  if (!format.is_object() || !has_codec(format, "vcodec")) return std::nullopt;
  const auto height = positive(format, "height");
  if (!height) return std::nullopt;
  const auto width = positive(format, "width");
  return width && *width < *height ? *width : *height;
}

std::vector<const Json*> video_download_formats(const Json& formats, long long size) {
  if (!formats.is_array()) return {};
  // Picture only before picture with sound, then H.264, then the larger.
  const Json* picture = best_of(formats, [&](const Json& format) -> std::optional<std::tuple<bool, bool, long long>> {
    if (picture_size(format) != size) return std::nullopt;
    return std::tuple{!has_codec(format, "acodec"), codec_starts_with(format, "vcodec", {"avc1", "h264"}),
                      bytes_of(format).value_or(0)};
  });
  if (picture == nullptr) return {};
  if (has_codec(*picture, "acodec")) return {picture};
  // AAC before other sound, then the richer.
  const Json* sound = best_of(formats, [](const Json& format) -> std::optional<std::tuple<bool, long long>> {
    if (!format.is_object() || has_codec(format, "vcodec") || !has_codec(format, "acodec")) return std::nullopt;
    return std::tuple{codec_starts_with(format, "acodec", {"mp4a", "aac"}), positive(format, "abr").value_or(0)};
  });
  if (sound == nullptr) return {picture};  // a picture with no sound to add
  return {picture, sound};
}

std::optional<long long> video_download_bytes(const Json& formats, long long size) {
  const std::vector<const Json*> fetched = video_download_formats(formats, size);
  if (fetched.empty()) return std::nullopt;
  long long total = 0;
  for (const Json* format : fetched) {
    const auto bytes = bytes_of(*format);
    if (!bytes) return std::nullopt;
    total += *bytes;
  }
  return total;
}

bool plays_everywhere(const Json& formats, long long size) {
  if (!formats.is_array()) return true;
  bool h264 = false;
  bool refused = false;
  for (const Json& format : formats) {
    if (picture_size(format) != size) continue;
    h264 = h264 || codec_starts_with(format, "vcodec", {"avc1", "h264"});
    refused = refused || codec_starts_with(format, "vcodec", {"vp9", "vp09", "av01"});
  }
  // The download prefers H.264 at the same size whenever there is one.
  return h264 || !refused;
}

std::optional<long long> audio_download_bytes(const Json& duration, long long kbps) {
  const auto seconds = positive(duration);
  if (!seconds) return std::nullopt;
  return *seconds * kbps * 1000 / 8;
}

}  // namespace quorvane
