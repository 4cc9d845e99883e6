#pragma once
#include <optional>
#include <string>

#include "common/json_text.h"
#include "common/media_mode.h"
#include "downloads/playlist_place.h"
#include "downloads/progress.h"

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
  std::optional<PlaylistPlace> playlist{};  // asked for as one video of a list
  // A folder of that name inside the download folder to save into, and the
  // text the file's name starts with there ("03 - "); both empty: the
  // download folder and the ordinary name.
  std::string folder_name{};
  std::string name_prefix{};

  // The link the engine is handed, read from `link`'s shape: the plain watch
  // link of the video when its id is known. The job and the history keep
  // `link` as it was pasted.
  std::string engine_link() const;
};

// What a look-up's info `record` expects a download of `request` to fetch,
// for its progress: a video's picture format at its quality and the sound
// beside it, as the download chooses them, or an audio job's one stream,
// which the engine's records name. Every size is the format's filesize, else
// its filesize_approx. Nothing is known from a record that is no object.
ExpectedStreams expected_streams(const DownloadRequest& request, const Json& record);

// `text` cut to 500 code points, as every metadata text is.
std::string metadata_text(const std::string& text);

}  // namespace quorvane
