#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "common/json_text.h"
#include "media/progress.h"

namespace quorvane {

class Engine;

// What the front-end already knew of the video: four texts of at most 500
// code points, empty when not given.
struct DownloadMetadata {
  std::string id;
  std::string title;
  std::string channel;
  std::string thumbnail;
};

// The body of a download's thread: fetches `link` with `engine`, reports
// into the job record, finds the finished file, records it in the history and
// marks the job "done", or marks it "error" with a plain sentence. Never
// throws. Owns its arguments.
void download_worker(std::string job_id, std::string link, std::string mode, long long quality,
                     DownloadMetadata metadata, Engine& engine);

// The engine's events turned into job updates, for one job. Used on the
// worker's thread only.
class JobReporter {
 public:
  JobReporter(std::string job_id, std::string mode) : job_id_(std::move(job_id)), progress_(std::move(mode)) {}
  void progress_hook(const Json& progress);
  void postprocessor_hook(const Json& postprocess);

 private:
  std::string job_id_;
  DownloadProgress progress_;
};

// The stream's own percentage in a progress record: downloaded bytes over the
// total (or its estimate), 0 when no total is known.
double raw_percent(const Json& progress);

// The ffmpeg to hand the engine: the first regular file in `bin_folder`
// whose name begins with "ffmpeg", else the locator's. Nothing when neither.
std::optional<std::filesystem::path> find_ffmpeg(const std::filesystem::path& bin_folder,
                                                 std::string_view path_variable);

inline constexpr const char* SAVED_FALLBACK_NAME = "Saved to Downloads / Quorvane";

// The name of the newest regular file directly in `folder` whose name holds
// "[video_id]" and does not end in ".part" or ".ytdl"; SAVED_FALLBACK_NAME
// when there is none. Throws std::filesystem::filesystem_error when the
// folder cannot be listed.
std::string find_finished_file(const std::filesystem::path& folder, const std::string& video_id);

// "192 kbps" for audio, the video quality label ("720p", "4K") otherwise.
std::string quality_label(const std::string& mode, long long quality);

}  // namespace quorvane
