#include "engine/engine_settings.h"

#include <filesystem>

namespace quorvane {
namespace {

// The JavaScript runtime for YouTube's challenges, named with its full path,
// for engines that take one; and leave for an engine without the solver
// scripts to fetch them from its own release (then kept in its cache).
void add_js_runtime(std::vector<std::string>& arguments, const EngineProfile& profile) {
  if (!profile.takes_js_runtimes() || !profile.js_runtime) return;
  arguments.insert(arguments.end(),
                   {"--js-runtimes", profile.js_runtime->name + ":" + profile.js_runtime->path.string()});
  if (profile.challenge_solver() == ChallengeSolver::Fetched) {
    arguments.insert(arguments.end(), {"--remote-components", "ejs:github"});
  }
}

// The start of every command line: no user configuration, no colours, and
// no update check from engines that know the option.
std::vector<std::string> first_arguments(const EngineProfile& profile) {
  std::vector<std::string> arguments = {"--ignore-config", "--no-colors"};
  if (profile.takes_no_update()) arguments.push_back("--no-update");
  return arguments;
}

// The browser whose cookies the engine reads: one argument for its value,
// never a shell's word, and before any "--".
void add_sign_in(std::vector<std::string>& arguments, const std::string& cookies_from_browser) {
  if (!cookies_from_browser.empty()) arguments.insert(arguments.end(), {"--cookies-from-browser", cookies_from_browser});
}

// `path` as the engine is to be given it: relative to the working folder,
// starting with "./" so that no "~" can lead it, or as it is without one.
std::string engine_path(const std::string& path, const std::string& working_folder) {
  if (working_folder.empty() || path.empty()) return path;
  const std::filesystem::path relative =
      std::filesystem::path(path).lexically_relative(working_folder);
  return relative.empty() ? path : (std::filesystem::path(".") / relative).string();
}

// The temp folder: a relative one is taken under the home folder.
std::string engine_temp_path(const DownloadSettings& settings) {
  if (settings.working_folder.empty()) return settings.partial_folder;
  return engine_path(settings.partial_folder, settings.finished_folder);
}

}  // namespace

std::vector<std::string> lookup_arguments(const LookupSettings& settings, const std::string& url,
                                          const EngineProfile& profile) {
  std::vector<std::string> arguments = first_arguments(profile);
  if (settings.quiet) arguments.push_back("-q");
  arguments.push_back("-J");  // the info record as one line of JSON; nothing downloaded
  if (settings.video_not_playlist) arguments.push_back("--no-playlist");
  arguments.push_back("--flat-playlist");
  if (!settings.playlist_items.empty()) arguments.insert(arguments.end(), {"--playlist-items", settings.playlist_items});
  add_js_runtime(arguments, profile);
  add_sign_in(arguments, settings.cookies_from_browser);
  arguments.insert(arguments.end(),
                   {"--socket-timeout", std::to_string(settings.socket_timeout_seconds),
                    "--retries", std::to_string(settings.retries),
                    "--extractor-retries", std::to_string(settings.extractor_retries),
                    "--", url});
  return arguments;
}

LookupSettings playlist_lookup_settings() {
  return LookupSettings{.video_not_playlist = false, .playlist_items = "1:" + std::to_string(MAX_PLAYLIST_ENTRIES)};
}

DownloadSettings audio_download_settings(long long bitrate) {
  return DownloadSettings{.mode = MediaMode::Audio, .quality = bitrate};
}

DownloadSettings video_download_settings(long long height) {
  return DownloadSettings{.mode = MediaMode::Video, .quality = height};
}

std::vector<std::string> download_arguments(const DownloadSettings& settings, const std::string& url,
                                            const EngineProfile& profile) {
  std::vector<std::string> arguments = first_arguments(profile);
  if (settings.quiet) arguments.push_back("-q");
  // -q silences the engine's chatter; --progress with --newline brings back
  // the progress lines, one per event, in the templates' forms.
  arguments.insert(arguments.end(),
                   {"--newline", "--progress", "--progress-template",
                    "download:QVDL %(.{progress.status,progress.downloaded_bytes,progress.total_bytes,"
                    "progress.total_bytes_estimate,progress.speed,progress.eta,info.format_id})j",
                    // Older engines do not end this line; a carriage return ends it there.
                    "--progress-template",
                    profile.ends_postprocess_lines() ? "postprocess:QVPP %(progress.{status,postprocessor})j"
                                                     : "postprocess:QVPP %(progress.{status,postprocessor})j\r",
                    "--print", "after_move:QVDONE %(.{id,title,filepath})j"});
  if (settings.video_not_playlist) arguments.push_back("--no-playlist");
  if (settings.first_video_only) arguments.insert(arguments.end(), {"--playlist-items", "1"});
  if (settings.refuse_live_streams) {
    arguments.insert(arguments.end(), {"--break-match-filters",
                                       "!is_live & live_status!=?is_live & live_status!=?is_upcoming"});
  }
  add_js_runtime(arguments, profile);
  add_sign_in(arguments, settings.cookies_from_browser);
  arguments.insert(arguments.end(),
                   {"--socket-timeout", std::to_string(settings.socket_timeout_seconds), "--retries",
                    std::to_string(settings.retries), "--fragment-retries",
                    std::to_string(settings.fragment_retries), "-N",
                    std::to_string(settings.concurrent_fragments)});
  arguments.push_back(settings.continue_partial_files ? "--continue" : "--no-continue");
  arguments.push_back(settings.overwrite_files ? "--force-overwrites" : "--no-overwrites");
  if (settings.abort_on_missing_fragment) arguments.push_back("--abort-on-unavailable-fragments");
  if (!settings.keep_server_file_time) arguments.push_back("--no-mtime");
  const std::string& working = settings.working_folder;
  arguments.insert(arguments.end(),
                   {"--ffmpeg-location", engine_path(settings.ffmpeg_location, working),
                    "-P", "home:" + engine_path(settings.finished_folder, working),
                    "-P", "temp:" + engine_temp_path(settings), "-o", settings.output_template});
  const std::string quality = std::to_string(settings.quality);
  if (settings.mode == MediaMode::Audio) {
    arguments.insert(arguments.end(), {"-f", "bestaudio/best", "-x", "--audio-format", "mp3",
                                       "--audio-quality", quality + "K"});
    if (settings.embed_metadata) arguments.push_back("--embed-metadata");
    arguments.push_back("--embed-thumbnail");
  } else {
    // The engine's "res" is the shorter side, as the offered qualities are.
    arguments.insert(arguments.end(), {"-f", "bv+ba/b", "-S", "res:" + quality + ",vcodec:h264,acodec:aac",
                                       "--merge-output-format", "mp4"});
    if (settings.embed_metadata) arguments.push_back("--embed-metadata");
  }
  if (settings.info_record_file.empty()) {
    arguments.insert(arguments.end(), {"--", url});
  } else {
    // Should the record's download fail (its addresses expired), the engine
    // fetches the video's page itself, without a second start. The path is
    // absolute or starts with "./": it cannot be read as an option.
    arguments.insert(arguments.end(), {"--abort-on-error", "--load-info-json",
                                       engine_path(settings.info_record_file, settings.working_folder)});
  }
  return arguments;
}

}  // namespace quorvane
