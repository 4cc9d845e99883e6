#include "media/engine/engine_settings.h"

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

}  // namespace

std::vector<std::string> lookup_arguments(const LookupSettings& settings, const std::string& url,
                                          const EngineProfile& profile) {
  std::vector<std::string> arguments = first_arguments(profile);
  if (settings.quiet) arguments.push_back("-q");
  arguments.push_back("-J");  // the info record as one line of JSON; nothing downloaded
  if (settings.video_not_playlist) arguments.push_back("--no-playlist");
  arguments.push_back("--flat-playlist");
  add_js_runtime(arguments, profile);
  arguments.insert(arguments.end(),
                   {"--socket-timeout", std::to_string(settings.socket_timeout_seconds),
                    "--retries", std::to_string(settings.retries),
                    "--extractor-retries", std::to_string(settings.extractor_retries),
                    "--", url});
  return arguments;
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
  arguments.insert(arguments.end(),
                   {"--socket-timeout", std::to_string(settings.socket_timeout_seconds), "--retries",
                    std::to_string(settings.retries), "--fragment-retries",
                    std::to_string(settings.fragment_retries), "-N",
                    std::to_string(settings.concurrent_fragments)});
  arguments.push_back(settings.continue_partial_files ? "--continue" : "--no-continue");
  arguments.push_back(settings.overwrite_files ? "--force-overwrites" : "--no-overwrites");
  if (settings.abort_on_missing_fragment) arguments.push_back("--abort-on-unavailable-fragments");
  if (!settings.keep_server_file_time) arguments.push_back("--no-mtime");
  arguments.insert(arguments.end(),
                   {"--ffmpeg-location", settings.ffmpeg_location, "-P", "home:" + settings.finished_folder,
                    "-P", "temp:" + settings.partial_folder, "-o", settings.output_template});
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
    // An absolute path: it cannot be read as an option.
    arguments.insert(arguments.end(), {"--load-info-json", settings.info_record_file});
  }
  return arguments;
}

}  // namespace quorvane
