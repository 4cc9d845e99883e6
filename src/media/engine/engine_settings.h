#pragma once
#include <string>
#include <vector>

namespace quorvane {

// How a metadata look-up runs; it never downloads media.
struct LookupSettings {
  bool video_not_playlist = true;   // a link to a video in a playlist names the video
  bool quiet = true;                // no console messages
  bool no_warnings = true;
  int socket_timeout_seconds = 25;  // each network wait
  int retries = 2;                  // of a failed network request
  int extractor_retries = 2;        // of a failed extraction
};

// The engine's arguments for a look-up of `url` (after the program name).
// User configuration files are ignored, and the link comes after "--", so no
// text in it can become an option.
std::vector<std::string> lookup_arguments(const LookupSettings& settings, const std::string& url);

}  // namespace quorvane
