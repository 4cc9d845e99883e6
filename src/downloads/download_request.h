#pragma once
#include <string>

#include "common/media_mode.h"

namespace quorvane {

// What a download is saved with: four texts of at most 500 code points,
// empty when not known.
struct DownloadMetadata {
  std::string id;
  std::string title;
  std::string channel;
  std::string thumbnail;
};

// A download request that passed every check.
struct DownloadRequest {
  std::string link;      // as validate_youtube_url returned it
  std::string video_id;  // the one video it names, read once from its shape; "" when the shape names none
  MediaMode mode = MediaMode::Video;
  long long quality = 0;  // picture height, or MP3 bitrate in kbps
  DownloadMetadata metadata;

  // The link the engine is handed, read from `link`'s shape: the plain watch
  // link of the video when its id is known. The job and the history keep
  // `link` as it was pasted.
  std::string engine_link() const;
};

// `text` cut to 500 code points, as every metadata text is.
std::string metadata_text(const std::string& text);

}  // namespace quorvane
