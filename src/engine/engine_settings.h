#pragma once
#include <chrono>
#include <string>
#include <vector>

#include "common/media_mode.h"
#include "engine/engine_profile.h"

namespace quorvane {

// How a metadata look-up runs; it never downloads media.
struct LookupSettings {
  bool video_not_playlist = true;   // a link to a video in a playlist names the video
  bool quiet = true;                // no console messages; warnings still come, for the failure text
  int socket_timeout_seconds = 25;  // each network wait
  int retries = 2;                  // of a failed network request
  int extractor_retries = 2;        // of a failed extraction
  // The value of --cookies-from-browser ("BROWSER:PROFILE"): the engine
  // reads that browser's cookies itself. None when empty.
  std::string cookies_from_browser{};
  // A look-up still running after this is ended: its request must get an answer.
  std::chrono::milliseconds time_limit = std::chrono::seconds(90);
  // The entries of a list to read ("1:500"); all when empty.
  std::string playlist_items{};
};

// A list's flat look-up: its entries only, the first MAX_PLAYLIST_ENTRIES of
// them, each as the list names it (no look-up of each video).
inline constexpr int MAX_PLAYLIST_ENTRIES = 500;
LookupSettings playlist_lookup_settings();

// Finished files are named after the video's title and id.
inline constexpr const char* PLAIN_OUTPUT_TEMPLATE = "%(title).160B [%(id)s].%(ext)s";

// The engine's exit status when a filter refused the video (here: a live stream).
inline constexpr int REFUSED_LIVE_STATUS = 101;

// How a download runs. Built per mode by audio_download_settings and
// video_download_settings; paths must be absolute.
struct DownloadSettings {
  MediaMode mode = MediaMode::Video;
  long long quality = 0;            // picture height, or MP3 bitrate in kbps
  bool video_not_playlist = true;
  // A link that still names a list (a feed, a search) fetches its first video only.
  bool first_video_only = true;
  // A stream that is live or not yet started is refused before anything is
  // fetched: the engine exits with REFUSED_LIVE_STATUS.
  bool refuse_live_streams = true;
  bool quiet = true;
  int socket_timeout_seconds = 30;
  int retries = 5;
  int fragment_retries = 5;
  int concurrent_fragments = 4;
  std::string cookies_from_browser{};  // as LookupSettings
  // An engine that does no work for this long (no new byte, no finished
  // stream, no post-processing step) is ended, whatever else it prints: a
  // hung download must not hold its place for ever.
  std::chrono::milliseconds silence_limit = std::chrono::minutes(10);
  // The site may make the engine wait before a download, silently: after this
  // long without a word the user is told what is happening.
  std::chrono::milliseconds quiet_notice = std::chrono::seconds(5);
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
  // The engine's working folder. The engine expands "$NAME", "~" and (on
  // Windows) "%NAME%" in every path it is given, so when this is set the
  // paths here are handed over relative to it ("./..."): the characters of
  // the part they share with it (a home folder named "$HOME", say) never
  // reach the engine.
  std::string working_folder{};
  std::string output_template = PLAIN_OUTPUT_TEMPLATE;
  // A look-up's info record (a file) to start from instead of the link: the
  // engine then skips fetching the video's page again, unless the record's
  // download fails; then it fetches the link itself (Hooks::link_hook).
  std::string info_record_file{};
  // Audio: MP3 at `quality` kbps, tags, and the thumbnail fetched and embedded.
  // Video: separate picture and sound streams (YouTube refuses its one
  // format that holds both), the picture's shorter side as close to `quality`
  // as the video offers without going over, H.264 and AAC preferred so the
  // MP4 plays everywhere; MP4 when two streams are merged, tags.
  bool embed_metadata = true;
};

DownloadSettings audio_download_settings(long long bitrate);
DownloadSettings video_download_settings(long long height);

// The engine's arguments for a download of `url`, or of the info record file
// that settings name (then `url` is not passed), after the program name,
// as the engine of `profile` takes them (an unknown version: as the oldest).
// Progress and post-processing events and the final info record (with the
// finished file's path) come out as single lines marked "QVDL ", "QVPP " and
// "QVDONE " (see engine_output.h).
std::vector<std::string> download_arguments(const DownloadSettings& settings, const std::string& url,
                                            const EngineProfile& profile = {});

// The engine's arguments for a look-up of `url` (after the program name).
// User configuration files are ignored, and the link comes after "--", so no
// text in it can become an option. A playlist is listed flat: one request.
std::vector<std::string> lookup_arguments(const LookupSettings& settings, const std::string& url,
                                          const EngineProfile& profile = {});

}  // namespace quorvane
