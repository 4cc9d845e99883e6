#pragma once
#include <optional>
#include <string>
#include <vector>

namespace quorvane {

// One quality a download may ask for: a picture height or an MP3 bitrate.
struct QualityOption {
  long long value = 0;
  std::string label{};   // "1080p", "192 kbps"
  std::string detail{};  // "Full HD", "Balanced"
  std::optional<long long> size{};  // the expected file size in bytes, when known
  // False when the file will hold a picture that QuickTime and Photos cannot
  // play (VP9 or AV1: all YouTube offers above 1080p).
  bool plays_everywhere = true;

  bool operator==(const QualityOption&) const = default;
};

// What a look-up tells of a video, and what its download is made from: the
// link it was looked up with, cleaned, and the facts the user saw.
struct VideoCard {
  std::string id{};
  std::string title{};
  std::string channel{};
  std::string duration_text{};
  std::optional<long long> view_count{};
  std::string thumbnail{};
  std::string webpage_url{};
  std::vector<QualityOption> video_qualities{};
  std::vector<QualityOption> audio_qualities{};
  std::string url{};  // the link as validated

  bool operator==(const VideoCard&) const = default;
};

}  // namespace quorvane
