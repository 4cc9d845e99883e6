#pragma once
#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "common/media_mode.h"

namespace quorvane {

// The picture heights offered when a video has formats at them, best first.
inline constexpr std::array<long long, 8> PREFERRED_HEIGHTS = {4320, 2160, 1440, 1080, 720, 480, 360, 240};

struct AudioQuality {
  long long bitrate;  // kbps
  std::string_view label;
  std::string_view detail;
};

// The MP3 bitrates offered for every video, best first.
inline constexpr std::array<AudioQuality, 4> AUDIO_QUALITIES = {{
    {320, "320 kbps", "Maximum MP3"},
    {256, "256 kbps", "High quality"},
    {192, "192 kbps", "Balanced"},
    {128, "128 kbps", "Smaller file"},
}};

// The largest picture height a download may ask for: 8K.
inline constexpr long long MAX_VIDEO_HEIGHT = 8640;

// True when a download may ask for `quality` in `mode`: any height that
// inspection can offer (1 to MAX_VIDEO_HEIGHT pixels), or one of the offered
// bitrates.
bool is_accepted_quality(MediaMode mode, long long quality);

// The label and detail shown for a picture height: ("8K", "4320p · Ultra HD"),
// ("1080p", "Full HD"), ("360p", "Standard").
std::pair<std::string, std::string> video_quality_label(long long height);

// "192 kbps" for audio, the video quality label ("720p", "4K") otherwise.
std::string quality_label(MediaMode mode, long long quality);

}  // namespace quorvane
