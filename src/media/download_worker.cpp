#include "media/download_worker.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include "common/json_values.h"
#include "history/history_store.h"
#include "media/engine/engine.h"
#include "media/engine/runtime_components.h"
#include "media/error_wording.h"
#include "media/inspection.h"
#include "media/job_table.h"
#include "shell/locations.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

// A number of the record that counts as present (not absent, null or 0).
double present_number(const Json& record, const char* field) {
  const auto found = record.find(field);
  if (found == record.end() || !found->is_number()) return 0;
  return found->get<double>();
}

// The info record's field as text, unless there is no record or it counts as missing.
std::optional<std::string> info_text(const std::optional<Json>& info, const char* field) {
  if (!info || counts_as_missing(*info, field)) return std::nullopt;
  return text_of((*info)[field]);
}

void create_folder(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) throw fs::filesystem_error("cannot create folder", folder, error);
}

void fail_job(const std::string& job_id, const std::string& sentence) {
  update_job(job_id, Json{{"status", "error"}, {"error", sentence}, {"detail", "Download stopped"}});
}

// Steps after the folders and ffmpeg: the download itself and its recording.
void download_and_record(const std::string& job_id, const std::string& link, const std::string& mode,
                         long long quality, const DownloadMetadata& metadata, Engine& engine,
                         DownloadSettings settings) {
  JobReporter reporter(job_id, mode);
  const Engine::Hooks hooks{
      [&](const Json& progress) { reporter.progress_hook(progress); },
      [&](const Json& postprocess) { reporter.postprocessor_hook(postprocess); },
  };
  const std::optional<Json> info = engine.download(link, settings, hooks);

  const std::string video_id = info_text(info, "id").value_or(metadata.id);
  const std::string filename = find_finished_file(locations().DOWNLOAD_DIR, video_id);
  const std::string title =
      !metadata.title.empty() ? metadata.title : info_text(info, "title").value_or(filename);
  const auto completed_at = std::chrono::duration_cast<std::chrono::seconds>(
      std::chrono::system_clock::now().time_since_epoch());
  save_history(Json{{"title", title},
                    {"channel", metadata.channel.empty() ? "YouTube" : metadata.channel},
                    {"thumbnail", metadata.thumbnail},
                    {"filename", filename},
                    {"mode", mode},
                    {"quality", quality},
                    {"qualityLabel", quality_label(mode, quality)},
                    {"completedAt", completed_at.count()}});
  update_job(job_id, Json{{"status", "done"},
                          {"percent", 100},
                          {"detail", "Saved to Downloads / Quorvane"},
                          {"filename", filename}});
}

}  // namespace

double raw_percent(const Json& progress) {
  double total = present_number(progress, "total_bytes");
  if (total == 0) total = present_number(progress, "total_bytes_estimate");
  const double downloaded = present_number(progress, "downloaded_bytes");
  return total != 0 ? downloaded / total * 100 : 0;
}

void JobReporter::progress_hook(const Json& progress) {
  const auto status = progress.find("status");
  if (status == progress.end()) return;
  if (*status == "downloading") {
    const double percent = progress_.downloading(raw_percent(progress));
    const std::string detail = progress_detail(progress);
    update_job(job_id_, Json{{"status", "downloading"}, {"percent", percent}, {"detail", detail}});
  } else if (*status == "finished") {
    const double percent = progress_.finished_part();
    const bool first_video_stream = progress_.mode != "audio" && progress_.completed_parts == 1;
    update_job(job_id_, first_video_stream
                            ? Json{{"status", "downloading"}, {"percent", percent},
                                   {"detail", "Downloading the audio track"}}
                            : Json{{"status", "processing"}, {"percent", percent},
                                   {"detail", "Finishing and tagging the file"}});
  }
}

void JobReporter::postprocessor_hook(const Json& postprocess) {
  const auto status = postprocess.find("status");
  if (status == postprocess.end() || *status != "started") return;
  update_job(job_id_, Json{{"status", "processing"}, {"percent", 97}, {"detail", "Merging the highest-quality streams"}});
}

std::optional<fs::path> find_ffmpeg(const fs::path& bin_folder, std::string_view path_variable) {
  if (auto shipped = find_shipped_ffmpeg(bin_folder)) return shipped;
  return locate_ffmpeg(path_variable);
}

std::string find_finished_file(const fs::path& folder, const std::string& video_id) {
  const std::string marker = "[" + video_id + "]";
  std::optional<fs::directory_entry> newest;
  fs::file_time_type newest_time{};
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.find(marker) == std::string::npos || name.ends_with(".part") || name.ends_with(".ytdl")) continue;
    std::error_code error;
    if (!entry.is_regular_file(error)) continue;
    const fs::file_time_type time = fs::last_write_time(entry.path());  // throws if it vanished
    if (!newest || time > newest_time) {
      newest = entry;
      newest_time = time;
    }
  }
  std::error_code error;
  if (!newest || !fs::is_regular_file(newest->path(), error)) return SAVED_FALLBACK_NAME;
  return newest->path().filename().string();
}

std::string quality_label(const std::string& mode, long long quality) {
  if (mode == "audio") return std::to_string(quality) + " kbps";
  return video_quality_label(quality).first;
}

void download_worker(std::string job_id, std::string link, std::string mode, long long quality,
                     DownloadMetadata metadata, Engine& engine) {
  try {
    // Failures here would leave the job "queued" for ever; they end it like any other.
    create_folder(locations().DOWNLOAD_DIR);
    create_folder(locations().CACHE_DIR / "temp");
    const char* path_variable = std::getenv("PATH");
    const auto ffmpeg = find_ffmpeg(locations().PROJECT_ROOT / "bin", path_variable ? path_variable : "");
    if (!ffmpeg || ::access(ffmpeg->c_str(), X_OK) != 0) {
      throw std::runtime_error("ffmpeg could not be found or started.");
    }
    DownloadSettings settings =
        mode == "audio" ? audio_download_settings(quality) : video_download_settings(quality);
    settings.ffmpeg_location = ffmpeg->string();
    settings.finished_folder = locations().DOWNLOAD_DIR.string();
    settings.partial_folder = (locations().CACHE_DIR / "temp").string();
    download_and_record(job_id, link, mode, quality, metadata, engine, std::move(settings));
  } catch (const std::exception& failure) {
    fail_job(job_id, friendly_error(failure));
  } catch (...) {
    fail_job(job_id, friendly_error(std::string_view()));
  }
}

}  // namespace quorvane
