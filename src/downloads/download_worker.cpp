#include "downloads/download_worker.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <set>
#include <stdexcept>
#include <string_view>

#include "common/failure.h"
#include "common/file_reading.h"
#include "common/sentences.h"
#include "downloads/job_table.h"
#include "downloads/partial_cleanup.h"
#include "engine/engine.h"
#include "engine/error_wording.h"
#include "history/history_store.h"
#include "lookup/lookup_records.h"
#include "lookup/qualities.h"
#include "processes/child_process.h"
#include "settings/settings_file.h"
#include "sign_in/browser_profiles.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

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

// The browser whose sign-in the engine was given, for the failures that name it.
std::string in_use_sign_in(const DownloadServices& services) {
  return services.settings != nullptr ? sign_in_browser_name(services.settings->current().sign_in) : std::string();
}

void fail_job(JobTable& jobs, const std::string& job_id, const Failure& failure) {
  jobs.update_job(job_id, {.status = JobStatus::Error,
                           .detail = std::string(sentences::STOPPED),
                           .error = failure.sentence,
                           .error_kind = failure.kind,
                           .sign_in_may_help = failure.sign_in_may_help});
}

// The name of `path` when it lies directly in `folder` (which the engine may
// name by another way there, its links resolved); nothing otherwise.
std::optional<std::string> name_in_folder(const std::optional<std::string>& path, const fs::path& folder) {
  if (!path || path->empty()) return std::nullopt;
  const fs::path file(*path);
  const std::string name = file.filename().string();
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  std::error_code error;
  const bool in_folder = file.parent_path().lexically_normal() == folder.lexically_normal() ||
                         fs::equivalent(file.parent_path(), folder, error);
  if (!in_folder) return std::nullopt;
  return name;
}

// The name of the file the engine reported writing, checked to be a regular
// file directly in `folder`, itself no link (a link could lead anywhere, and
// the history would then vouch for whatever it names). Throws FailureError
// when there is none.
std::string reported_file(const std::optional<std::string>& path, const fs::path& folder) {
  const std::optional<std::string> name = name_in_folder(path, folder);
  if (!name) throw FailureError(sentences::FINISHED_WITHOUT_FILE);
  std::error_code error;
  if (fs::symlink_status(folder / *name, error).type() != fs::file_type::regular) {
    throw FailureError(sentences::FINISHED_WITHOUT_FILE);
  }
  return *name;
}

// What a job has put in place, for its end to take back when it fails.
struct JobFiles {
  fs::path finished;                         // the folder it saves into
  std::optional<OutputNames::Claim> name{};  // taken before its engine runs
  std::set<std::string> final_before{};      // its final names there before that
  std::optional<std::string> reported{};     // the file its engine reported, by name in `finished`
};

// The engine's step that moves the finished file from the partial folder
// into the download folder; the last before its final record.
constexpr std::string_view MOVE_FILES = "MoveFiles";

// What one engine run had done when it ended.
struct EngineRun {
  bool progressed = false;       // a progress record came
  bool post_processing = false;  // a step began: the finished file is being made
  bool link_tried = false;       // the engine went on from the record to the link itself
};

// True when the engine's text says the site refused an address.
bool refused_address(std::string_view message) {
  std::string text(message);
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text.find("http error 403") != std::string::npos;
}

// Whether a download from a kept record that ended with `failure` is tried
// again from the link. Anything before the first progress may come from the
// record (addresses expired, a file gone, formats the record's engine saw),
// so the link gets its chance; after it, only addresses that expired under
// way, before any post-processing: then nothing but partial files are at
// stake, and the link's run continues them.
bool retry_from_link(const std::exception& failure, const EngineRun& run, const CancelState& cancel) {
  if (run.link_tried || cancel.cancel_requested() || dynamic_cast<const DownloadCancelled*>(&failure) != nullptr ||
      dynamic_cast<const StoppingError*>(&failure) != nullptr) {
    return false;
  }
  if (!run.progressed) return true;
  return !run.post_processing && dynamic_cast<const EngineError*>(&failure) != nullptr &&
         refused_address(failure.what());
}

// One engine run, reporting into the job. A download of the link counts its
// streams afresh (some may be on disk already), so it gets a reporter of its own.
std::optional<EngineResult> run_engine(const DownloadServices& services, const std::string& job_id, MediaMode mode,
                               const std::string& link, const DownloadSettings& settings, CancelState& cancel,
                               EngineRun& run, const ExpectedStreams& expected) {
  std::optional<JobReporter> reporter(std::in_place, services.jobs, job_id, mode, expected);
  const Engine::Hooks hooks{
      [&](const ProgressEvent& progress) {
        run.progressed = run.progressed || !progress.status.empty();
        reporter->progress_hook(progress);
      },
      [&](const PostprocessEvent& step) {
        run.post_processing = true;
        // The finished file goes into place now: from here on a cancel could
        // only leave it there unrecorded, so none is taken.
        if (step.status == "started" && step.postprocessor == MOVE_FILES) cancel.pass_cancelling();
        reporter->postprocessor_hook(step);
      },
      [&] { reporter->quiet_hook(); },
      &cancel.stop_flag(),
      // From here on the file is final: a cancel comes too late.
      [&] { cancel.pass_cancelling(); },
      [&] {
        run.link_tried = true;
        reporter.emplace(services.jobs, job_id, mode, expected);
      },
      [&] { reporter->awaiting_engine_hook(); },
  };
  return services.engine.download(link, settings, hooks);
}

// A kept record is the engine's look-up output, which is collected up to this.
constexpr std::size_t MAX_RECORD_BYTES = 16 << 20;

// What the kept record at `file` expects the download to fetch; nothing
// known when it cannot be read, which only costs the bar its sizes.
ExpectedStreams expected_from(const fs::path& file, const DownloadRequest& request) {
  try {
    const auto text = read_whole_file(file, MAX_RECORD_BYTES);
    return text ? expected_streams(request, parse_json_strict(*text)) : ExpectedStreams{};
  } catch (const std::exception&) {
    return {};
  }
}

// The engine's download, started from the record of a recent look-up when
// there is one: the engine then skips the video's page. Should that fail
// and the engine not have gone on to the link itself, the link is fetched
// as retry_from_link says.
std::optional<EngineResult> download_media(const DownloadServices& services, const std::string& job_id,
                                   const DownloadRequest& request, DownloadSettings& settings,
                                   CancelState& cancel) {
  const auto record =
      request.video_id.empty() ? std::nullopt : services.records.record_file(request.video_id);
  // The record names the formats the download fetches; their sizes serve
  // the link's run too, which fetches the same video.
  const ExpectedStreams expected = record ? expected_from(*record, request) : ExpectedStreams{};
  if (record) {
    settings.info_record_file = record->string();
    EngineRun run;
    try {
      std::optional<EngineResult> info =
          run_engine(services, job_id, request.mode, request.engine_link(), settings, cancel, run, expected);
      if (run.link_tried) services.records.forget(request.video_id);  // it failed once: not again
      return info;
    } catch (const std::exception& failure) {
      if (run.link_tried) services.records.forget(request.video_id);
      if (!retry_from_link(failure, run, cancel)) throw;
    }
    services.records.forget(request.video_id);
    settings.info_record_file.clear();
  }
  EngineRun run;
  return run_engine(services, job_id, request.mode, request.engine_link(), settings, cancel, run, expected);
}

// The folder a download saves into: the one chosen as it starts, which must
// still be there (a disk unplugged is not made again on another), else the
// default one. `chosen` tells the history which it was.
fs::path finished_folder(const DownloadServices& services, std::optional<std::string>& chosen) {
  const auto folder = services.settings != nullptr ? services.settings->current().download_folder : std::nullopt;
  if (!folder) {
    create_folder(services.folders.finished);
    return services.folders.finished;
  }
  std::error_code error;
  if (!fs::is_directory(*folder, error)) {
    throw FailureError(FailureKind::LocalFolder, std::string(sentences::CHOSEN_FOLDER_GONE_START) + folder->string() +
                                                    std::string(sentences::CHOSEN_FOLDER_GONE_END));
  }
  chosen = folder->string();
  return *folder;
}

// The history's entries of files saved in `folder` (`chosen`, or the default
// one): what they say of a file name holds only there.
std::vector<HistoryItem> entries_in_folder(std::vector<HistoryItem> history, const std::optional<std::string>& chosen) {
  std::erase_if(history, [&](const HistoryItem& item) {
    const auto* entry = std::get_if<HistoryEntry>(&item);
    return entry != nullptr && entry->folder != chosen;
  });
  return history;
}

// Steps after the folders and ffmpeg: the download itself and its recording.
void download_and_record(const DownloadServices& services, const std::string& job_id,
                         const DownloadRequest& request, DownloadSettings& settings, CancelState& cancel,
                         const std::optional<std::string>& chosen, JobFiles& files) {
  const fs::path& finished = files.finished;
  files.name.emplace(services.names.claim(finished, request.video_id, request.mode, request.quality,
                                          entries_in_folder(services.history.read_history(), chosen)));
  // The prefix is digits and " - ": nothing the engine reads as a field.
  settings.output_template = request.name_prefix + files.name->output_template();
  // What is there already is not this job's to take back.
  files.final_before = names_before(finished, files.name->name_part());
  const std::optional<EngineResult> info = download_media(services, job_id, request, settings, cancel);
  files.reported = name_in_folder(info ? info->file : std::nullopt, finished);
  // The engine has ended: a cancel that came before its final record stands.
  if (!cancel.pass_cancelling()) throw DownloadCancelled();

  const DownloadMetadata& metadata = request.metadata;
  const std::string filename = reported_file(info ? info->file : std::nullopt, finished);
  const std::string title =
      !metadata.title.empty() ? metadata.title : (info && info->title ? *info->title : filename);
  const auto completed_at = std::chrono::duration_cast<std::chrono::seconds>(
      std::chrono::system_clock::now().time_since_epoch());
  const bool recorded = record_in_history(
      services.history, HistoryEntry{.title = title,
                                     .channel = metadata.channel.empty() ? std::string(sentences::DEFAULT_CHANNEL) : metadata.channel,
                                     .thumbnail = metadata.thumbnail,
                                     .filename = filename,
                                     .mode = request.mode,
                                     .quality = request.quality,
                                     .quality_label = quality_label(request.mode, request.quality),
                                     .completed_at = completed_at.count(),
                                     .url = request.link,
                                     .folder = chosen});
  const std::string saved = chosen ? std::string(sentences::SAVED_TO) + *chosen : std::string(sentences::SAVED);
  services.jobs.update_job(job_id, {.status = JobStatus::Done,
                                    .percent = 100,
                                    .detail = recorded ? saved : std::string(sentences::SAVED_WITHOUT_HISTORY),
                                    .filename = filename});
}

// How a job ended, for what it leaves behind.
enum class JobEnd { Done, Cancelled, Failed };

// Takes back what a job that did not end "done" put in place: any file
// under a final name that it created, and its partial files when it was
// cancelled, failed for good, or found the disk full (a retry would not
// continue them, or they hold the space it needs). Also takes a removal of
// partial files owed by a download that shared the name part. Runs before
// the job is marked ended, so that the same download started again finds
// nothing half-removed.
void take_back(const DownloadServices& services, const JobFiles& files, MediaMode mode, JobEnd end,
               FailureKind kind) {
  if (!files.name) return;  // the engine never ran
  if (end != JobEnd::Done) {
    remove_created_files(files.finished, files.name->name_part(), mode, files.final_before, files.reported);
  }
  const bool wanted = end == JobEnd::Cancelled || (end == JobEnd::Failed && removes_partial_files(kind));
  const OutputNames::PartialRemoval removal = services.names.remove_partials(*files.name, wanted);
  if (removal.allowed()) remove_partial_files(services.folders.partial, files.name->name_part());
}

void cancel_job(JobTable& jobs, const std::string& job_id) {
  jobs.update_job(job_id, {.status = JobStatus::Cancelled, .detail = std::string(sentences::CANCELLED)});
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
                     .total_bytes = progress_.total_bytes(),
                     .total_unknown = !progress_.total_bytes()};
    jobs_.update_job(job_id_, change);
  } else if (progress.status == "finished") {
    const double percent = progress_.finished_part(progress, steady_seconds());
    const bool first_video_stream = progress_.mode == MediaMode::Video && progress_.completed_parts == 1;
    jobs_.update_job(job_id_, {.status = first_video_stream ? JobStatus::Downloading : JobStatus::Processing,
                               .percent = percent,
                               .detail = std::string(after_stream(progress_)),
                               .downloaded_bytes = progress_.downloaded_bytes(),
                               .total_bytes = progress_.total_bytes(),
                               .total_unknown = !progress_.total_bytes()});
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

void JobReporter::awaiting_engine_hook() {
  jobs_.update_job(job_id_, {.detail = std::string(sentences::WAITING_FOR_FIRST_ENGINE)});
}

DownloadFolders download_folders(const Locations& where) {
  return {.finished = where.DOWNLOAD_DIR, .partial = where.CACHE_DIR / "temp", .working = where.HOME};
}

void download_worker(const DownloadServices& services, const std::string& job_id,
                     const DownloadRequest& request, CancelState* cancel) {
  CancelState never_cancelled;
  CancelState& state = cancel != nullptr ? *cancel : never_cancelled;
  JobFiles files{.finished = services.folders.finished};
  JobEnd end = JobEnd::Done;
  Failure failure;
  try {
    // Failures here would leave the job "queued" for ever; they end it like any other.
    std::optional<std::string> chosen;
    files.finished = finished_folder(services, chosen);
    if (!request.folder_name.empty()) {
      // The list's own folder: the history names it, as it names a chosen one.
      files.finished /= request.folder_name;
      create_folder(files.finished);
      chosen = files.finished.string();
    }
    create_folder(services.folders.partial);
    if (services.ffmpeg.empty() || ::access(services.ffmpeg.c_str(), X_OK) != 0) {
      throw FailureError(sentences::FFMPEG_MISSING);
    }
    DownloadSettings settings = request.mode == MediaMode::Audio ? audio_download_settings(request.quality)
                                                                 : video_download_settings(request.quality);
    settings.ffmpeg_location = services.ffmpeg.string();
    settings.finished_folder = files.finished.string();
    settings.partial_folder = services.folders.partial.string();
    settings.working_folder = services.folders.working.string();
    download_and_record(services, job_id, request, settings, state, chosen, files);
  } catch (const DownloadCancelled&) {
    end = JobEnd::Cancelled;
  } catch (const std::exception& error) {
    // A cancel that was acknowledged wins over whatever else ended the job.
    if (!state.pass_cancelling()) {
      end = JobEnd::Cancelled;
    } else {
      end = JobEnd::Failed;
      failure = failure_of(error, {.download_folder = files.finished.string(),
                                   .partial_folder = services.folders.partial.string(),
                                   .working_folder = services.folders.working.string(),
                                   .sign_in_browser = in_use_sign_in(services)});
    }
  } catch (...) {
    end = state.pass_cancelling() ? JobEnd::Failed : JobEnd::Cancelled;
    failure = sentences::INTERNAL;
  }
  try {
    take_back(services, files, request.mode, end, failure.kind);
  } catch (...) {
    // Only leftovers stay (memory ran short listing them): the job must end all the same.
  }
  if (end == JobEnd::Cancelled) cancel_job(services.jobs, job_id);
  if (end == JobEnd::Failed) fail_job(services.jobs, job_id, services.packaged ? sentences::as_packaged(failure) : failure);
}

}  // namespace quorvane
