#pragma once
#include <chrono>
#include <string>
#include <vector>

#include "media/engine/engine_profile.h"
#include "media/media_mode.h"

namespace quorvane {

// How a metadata look-up runs; it never downloads media.
struct LookupSettings {
  bool video_not_playlist = true;   // a link to a video in a playlist names the video
  bool quiet = true;                // no console messages
  bool no_warnings = true;
  int socket_timeout_seconds = 25;  // each network wait
  int retries = 2;                  // of a failed network request
  int extractor_retries = 2;        // of a failed extraction
  // A look-up still running after this is ended: its request must get an answer.
  std::chrono::milliseconds time_limit = std::chrono::seconds(90);
};

// How a download runs. Built per mode by audio_download_settings and
// video_download_settings; paths must be absolute.
struct DownloadSettings {
  MediaMode mode = MediaMode::Video;
  long long quality = 0;            // picture height, or MP3 bitrate in kbps
  bool video_not_playlist = true;
  bool quiet = true;
  bool no_warnings = true;
  int socket_timeout_seconds = 30;
  int retries = 5;
  int fragment_retries = 5;
  int concurrent_fragments = 4;
  // An engine that prints nothing (no progress, no message) for this long is
  // ended: a hung download must not stay "downloading" for ever.
  std::chrono::milliseconds silence_limit = std::chrono::minutes(10);
  bool continue_partial_files = true;
  bool overwrite_files = false;
  // A fragment that cannot be fetched fails the download instead of leaving
  // a file with a hole that the engine would still report as finished.
  bool abort_on_missing_fragment = true;
  // Finished files carry the time they were saved, not the server's date, so
  // that the newest file of a video is the one just made.
  bool keep_server_file_time = false;
  std::string ffmpeg_location{};
  std::string finished_folder{};    // DOWNLOAD_DIR
  std::string partial_folder{};     // CACHE_DIR/temp
  std::string output_template = "%(title).160B [%(id)s].%(ext)s";
  // Audio: MP3 at `quality` kbps, tags, and the thumbnail fetched and embedded.
  // Video: the stream selection with `quality` as the height limit, MP4 when
  // two streams are merged, tags.
  bool embed_metadata = true;
};

DownloadSettings audio_download_settings(long long bitrate);
DownloadSettings video_download_settings(long long height);

// The engine's arguments for a download of `url` (after the program name),
// as the engine of `profile` takes them (an unknown version: as the oldest).
// Progress and post-processing events and the final info record come out as
// single lines marked "QVDL ", "QVPP " and "QVDONE " (see engine_output.h).
std::vector<std::string> download_arguments(const DownloadSettings& settings, const std::string& url,
                                            const EngineProfile& profile = {});

// The engine's arguments for a look-up of `url` (after the program name).
// User configuration files are ignored, and the link comes after "--", so no
// text in it can become an option. A playlist is listed flat: one request.
std::vector<std::string> lookup_arguments(const LookupSettings& settings, const std::string& url,
                                          const EngineProfile& profile = {});

}  // namespace quorvane
