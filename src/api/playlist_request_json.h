#pragma once
#include <optional>
#include <string>
#include <vector>

#include "common/json_text.h"
#include "common/media_mode.h"
#include "links/playlist_link.h"

namespace quorvane {

// A request to save a list's videos that passed every check.
struct PlaylistDownloadRequest {
  std::string link;  // as validate_youtube_url returned it
  PlaylistLink list;
  MediaMode mode = MediaMode::Video;
  long long quality = 0;  // the height each video is capped at, or the MP3 bitrate
  std::optional<std::vector<std::string>> ids{};  // the videos chosen; all when none
  bool again = false;   // videos the history has in this mode and quality are saved again
  bool folder = false;  // into a folder named after the list, with index prefixes
};

// Reads the body of POST /api/playlist/download once, checking url, mode,
// quality (as a single download's), ids (at most MAX_PLAYLIST_ENTRIES
// texts), again and folder (true or false when sent) in that order. Throws
// FailureError with the first refusal. Pure.
PlaylistDownloadRequest parse_playlist_download_request(const Json& body);

}  // namespace quorvane
