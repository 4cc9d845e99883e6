#include "media/download_worker.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "common/json_values.h"
#include "common/failure.h"
#include "common/sentences.h"
#include "history/history_store.h"
#include "media/engine/engine.h"
#include "media/error_wording.h"
#include "media/job_table.h"
#include "media/lookup_records.h"
#include "media/qualities.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

// The info record's field as text, unless there is no record or it counts as missing.
std::optional<std::string> info_text(const std::optional<Json>& info, const char* field) {
  if (!info || counts_as_missing(*info, field)) return std::nullopt;
  return text_of((*info)[field]);
}

void create_folder(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (!error) return;
  if (error == std::errc::no_space_on_device) throw std::system_error(error, "cannot create " + folder.string());
  throw FailureError(FailureKind::LocalFolder, std::string(sentences::FOLDER_NOT_MADE_START) + folder.string() +
                                                  std::string(sentences::FOLDER_NOT_MADE_END));
}

// Saves `entry`; false when the history could not be written. The file is
// complete by then, so that failure belongs on the finished job, not an error.
bool record_in_history(HistoryStore& history, const HistoryEntry& entry) {
  try {
    history.save_history(entry);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void fail_job(JobTable& jobs, const std::string& job_id, const Failure& failure) {
  jobs.update_job(job_id, {.status = JobStatus::Error,
                           .detail = std::string(sentences::STOPPED),
                           .error = failure.sentence,
                           .error_kind = failure.kind});
}

// The name of the file the engine reported writing, checked to be a regular
// file directly in `folder`. Throws FailureError when there is none.
std::string reported_file(const std::optional<std::string>& path, const fs::path& folder) {
  if (!path || path->empty()) throw FailureError(sentences::FINISHED_WITHOUT_FILE);
  const fs::path file(*path);
  std::error_code error;
  if (file.parent_path().lexically_normal() != folder.lexically_normal() ||
      !fs::is_regular_file(folder / file.filename(), error)) {
    throw FailureError(sentences::FINISHED_WITHOUT_FILE);
  }
  return file.filename().string();
}

// The engine's download, started from the record of a recent look-up when
// there is one: the engine then skips the video's page. Should that fail
// before any progress (its addresses refused, its file gone), the link is
// fetched as without it.
std::optional<Json> download_media(const DownloadServices& services, const std::string& link,
                                   const std::string& video_id, DownloadSettings& settings,
                                   const Engine::Hooks& hooks, const JobReporter& reporter) {
  const auto record = video_id.empty() ? std::nullopt : services.records.record_file(video_id);
  if (!record) return services.engine.download(link, settings, hooks);
  settings.info_record_file = record->string();
  try {
    return services.engine.download(link, settings, hooks);
  } catch (const DownloadCancelled&) {
    throw;
  } catch (const FailureError&) {
    throw;
  } catch (const std::runtime_error&) {
    if (reporter.started() || (hooks.cancelled != nullptr && hooks.cancelled->load())) throw;
  }
  services.records.forget(video_id);
  settings.info_record_file.clear();
  return services.engine.download(link, settings, hooks);
}

// Steps after the folders and ffmpeg: the download itself and its recording.
void download_and_record(const DownloadServices& services, const std::string& job_id,
                         const DownloadRequest& request, DownloadSettings& settings,
                         const std::atomic<bool>* cancelled) {
  const OutputNames::Claim name = services.names.claim(
      services.folders.finished, request.video_id, request.mode, request.quality,
      services.history.read_history());
  settings.output_template = name.output_template();
  JobReporter reporter(services.jobs, job_id, request.mode);
  const Engine::Hooks hooks{
      [&](const ProgressEvent& progress) { reporter.progress_hook(progress); },
      [&](const PostprocessEvent& step) { reporter.postprocessor_hook(step); },
      [&] { reporter.quiet_hook(); },
      cancelled,
  };
  const std::optional<Json> info = download_media(services, request.link, request.video_id, settings, hooks, reporter);

  const DownloadMetadata& metadata = request.metadata;
  const std::string filename = reported_file(info_text(info, "filepath"), services.folders.finished);
  const std::string title =
      !metadata.title.empty() ? metadata.title : info_text(info, "title").value_or(filename);
  const auto completed_at = std::chrono::duration_cast<std::chrono::seconds>(
      std::chrono::system_clock::now().time_since_epoch());
  const bool recorded = record_in_history(
      services.history, HistoryEntry{.title = title,
                                     .channel = metadata.channel.empty() ? std::string(sentences::DEFAULT_CHANNEL) : metadata.channel,
                                     .thumbnail = metadata.thumbnail,
                                     .filename = filename,
                                     .mode = std::string(to_string(request.mode)),
                                     .quality = request.quality,
                                     .quality_label = quality_label(request.mode, request.quality),
                                     .completed_at = completed_at.count(),
                                     .url = request.link});
  services.jobs.update_job(job_id, {.status = JobStatus::Done,
                                    .percent = 100,
                                    .detail = std::string(recorded ? sentences::SAVED : sentences::SAVED_WITHOUT_HISTORY),
                                    .filename = filename});
}

}  // namespace

namespace {

double steady_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The step that comes after a stream: the next stream, or the first
// post-processing step, named before it starts so the line never lags behind.
std::string_view after_stream(const DownloadProgress& progress) {
  if (progress.mode == MediaMode::Audio) return sentences::CONVERTING_TO_MP3;
  return progress.completed_parts == 1 ? sentences::DOWNLOADING_AUDIO_TRACK : sentences::MERGING;
}

// What a post-processing step does, as the engine names it.
std::string_view postprocessing_step(MediaMode mode, const std::string& postprocessor) {
  if (postprocessor == "Merger") return sentences::MERGING;
  if (postprocessor == "ExtractAudio") return sentences::CONVERTING_TO_MP3;
  // An audio job repairs its stream before the conversion.
  if (postprocessor.starts_with("Fixup") && mode == MediaMode::Audio) return sentences::CONVERTING_TO_MP3;
  return sentences::FINISHING;  // tags, cover, moving the file into place
}

}  // namespace

void JobReporter::progress_hook(const ProgressEvent& progress) {
  if (progress.status.empty()) return;
  started_ = true;
  if (progress.status == "downloading") {
    const double percent = progress_.downloading(progress, steady_seconds());
    JobChange change{.status = JobStatus::Downloading,
                     .percent = percent,
                     .detail = progress_detail(progress_.speed(), progress_.seconds_left()),
                     .downloaded_bytes = progress_.downloaded_bytes(),
                     .total_bytes = progress_.total_bytes()};
    jobs_.update_job(job_id_, change);
  } else if (progress.status == "finished") {
    const double percent = progress_.finished_part(progress, steady_seconds());
    const bool first_video_stream = progress_.mode == MediaMode::Video && progress_.completed_parts == 1;
    jobs_.update_job(job_id_, {.status = first_video_stream ? JobStatus::Downloading : JobStatus::Processing,
                               .percent = percent,
                               .detail = std::string(after_stream(progress_)),
                               .downloaded_bytes = progress_.downloaded_bytes(),
                               .total_bytes = progress_.total_bytes()});
  }
}

void JobReporter::postprocessor_hook(const PostprocessEvent& step) {
  if (step.status != "started") return;
  jobs_.update_job(job_id_, {.status = JobStatus::Processing, .percent = 97,
                             .detail = std::string(postprocessing_step(progress_.mode, step.postprocessor))});
}

void JobReporter::quiet_hook() {
  if (progress_.completed_parts != 0 || started_) return;
  jobs_.update_job(job_id_, {.detail = std::string(sentences::WAITING_FOR_YOUTUBE)});
}

DownloadFolders download_folders(const Locations& where) {
  return {.finished = where.DOWNLOAD_DIR, .partial = where.CACHE_DIR / "temp"};
}

void download_worker(const DownloadServices& services, const std::string& job_id,
                     const DownloadRequest& request, const std::atomic<bool>* cancelled) {
  try {
    // Failures here would leave the job "queued" for ever; they end it like any other.
    create_folder(services.folders.finished);
    create_folder(services.folders.partial);
    if (services.ffmpeg.empty() || ::access(services.ffmpeg.c_str(), X_OK) != 0) {
      throw FailureError(sentences::FFMPEG_MISSING);
    }
    DownloadSettings settings = request.mode == MediaMode::Audio ? audio_download_settings(request.quality)
                                                                 : video_download_settings(request.quality);
    settings.ffmpeg_location = services.ffmpeg.string();
    settings.finished_folder = services.folders.finished.string();
    settings.partial_folder = services.folders.partial.string();
    download_and_record(services, job_id, request, settings, cancelled);
  } catch (const DownloadCancelled&) {
    // Partial files stay in the partial folder: the same download again continues them.
    services.jobs.update_job(job_id, {.status = JobStatus::Cancelled, .detail = std::string(sentences::CANCELLED)});
  } catch (const std::exception& failure) {
    fail_job(services.jobs, job_id, failure_of(failure, {.download_folder = services.folders.finished.string()}));
  } catch (...) {
    fail_job(services.jobs, job_id, sentences::INTERNAL);
  }
}

}  // namespace quorvane
