#include "lookup/qualities.h"

#include <algorithm>

namespace quorvane {

bool is_accepted_quality(MediaMode mode, long long quality) {
  if (mode == MediaMode::Audio) {
    return std::any_of(AUDIO_QUALITIES.begin(), AUDIO_QUALITIES.end(),
                       [&](const AudioQuality& offered) { return offered.bitrate == quality; });
  }
  return quality >= 1 && quality <= MAX_VIDEO_HEIGHT;
}

std::pair<std::string, std::string> video_quality_label(long long height) {
  const std::string digits = std::to_string(height);
  if (height >= 4320) return {"8K", digits + "p \u00B7 Ultra HD"};
  if (height >= 2160) return {"4K", digits + "p \u00B7 Ultra HD"};
  if (height >= 1440) return {digits + "p", "Quad HD"};
  if (height >= 1080) return {"1080p", "Full HD"};
  if (height >= 720) return {"720p", "HD"};
  return {digits + "p", "Standard"};
}

std::string quality_label(MediaMode mode, long long quality) {
  if (mode == MediaMode::Audio) return std::to_string(quality) + " kbps";
  return video_quality_label(quality).first;
}

}  // namespace quorvane
