#pragma once
#include <atomic>
#include <filesystem>
#include <string>

#include "common/json_text.h"
#include "common/locations.h"
#include "downloads/cancel_state.h"
#include "downloads/download_request.h"
#include "downloads/output_names.h"
#include "downloads/progress.h"
#include "engine/engine_output.h"

namespace quorvane {

class Engine;
class HistoryStore;
class JobTable;
class LookupRecords;
class SettingsStore;

// Where downloads go: finished files, and the partial files a later download
// of the same video continues.
struct DownloadFolders {
  std::filesystem::path finished;  // DOWNLOAD_DIR, unless another folder is chosen
  std::filesystem::path partial;   // CACHE_DIR/temp
  // Where the engine works (HOME, above both): the paths it is given are
  // relative to it. Empty: absolute paths, in our own working folder.
  std::filesystem::path working{};
};

// The download folders of `where`.
DownloadFolders download_folders(const Locations& where);

// What every download works with. The referenced objects outlive every worker.
struct DownloadServices {
  Engine& engine;
  JobTable& jobs;
  HistoryStore& history;
  OutputNames& names;
  LookupRecords& records;  // downloads start from a recent look-up's record
  DownloadFolders folders;
  std::filesystem::path ffmpeg;  // handed to the engine
  // The download folder chosen by the person, read as each download starts;
  // none, or none chosen: `folders.finished`.
  const SettingsStore* settings = nullptr;
  bool packaged = false;  // an installed copy: no start.command to point at
};

// The body of a download's thread: fetches the request's link with the
// engine into a file named by `names`, in the download folder chosen when it
// starts (a chosen folder that has gone is not made again: a failure), reports into the job record, records
// the file the engine wrote in the history and marks the job "done", or marks
// it "error" with a plain sentence (also when no file was written, or the
// file reported is a link or lies elsewhere). A cancel that `cancel` accepts
// ends the engine and marks the job "cancelled"; once the engine has begun
// to move the finished file into place (its MoveFiles step), or has
// reported it, none is accepted any more. A job that does not end "done"
// first removes any file under a final name that it created, and its
// partial files when it was cancelled, failed for good or found the disk
// full (partial_cleanup.h). Never throws.
void download_worker(const DownloadServices& services, const std::string& job_id,
                     const DownloadRequest& request, CancelState* cancel = nullptr);

// The engine's events turned into job updates, for one job. Used on the
// worker's thread only.
class JobReporter {
 public:
  JobReporter(JobTable& jobs, std::string job_id, MediaMode mode, ExpectedStreams expected = {})
      : jobs_(jobs), job_id_(std::move(job_id)), progress_(mode, std::move(expected)) {}
  void progress_hook(const ProgressEvent& progress);
  void postprocessor_hook(const PostprocessEvent& step);
  // The engine has been silent for a while: before any progress, that is the
  // site holding the download back.
  void quiet_hook();
  // The engine is still being fetched: the job says why nothing moves yet.
  void awaiting_engine_hook();

 private:
  JobTable& jobs_;
  std::string job_id_;
  DownloadProgress progress_;
  bool started_ = false;  // a progress record has come
};

}  // namespace quorvane
