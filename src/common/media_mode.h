#pragma once
#include <optional>
#include <string_view>

namespace quorvane {

// What a download saves: an MP3 at a bitrate, or an MP4 up to a picture height.
enum class MediaMode { Audio, Video };

// "audio" or "video", as the API and the history file write it.
constexpr std::string_view to_string(MediaMode mode) {
  return mode == MediaMode::Audio ? "audio" : "video";
}

// The mode named exactly "audio" or "video"; nothing for any other text.
constexpr std::optional<MediaMode> parse_media_mode(std::string_view text) {
  if (text == "audio") return MediaMode::Audio;
  if (text == "video") return MediaMode::Video;
  return std::nullopt;
}

}  // namespace quorvane
