#pragma once
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "downloads/download_request.h"
#include "downloads/download_worker.h"

namespace quorvane {

class ChildProcesses;

inline constexpr int DEFAULT_MAX_DOWNLOADS = 3;
inline constexpr int MAX_MAX_DOWNLOADS = 16;
// Downloads asked for beyond this many waiting are refused: each holds its
// request and a record until it has run.
inline constexpr std::size_t MAX_WAITING_DOWNLOADS = 100;

struct JobRecord;

// Whether `record` is a download of `request`'s video (by its id or, when the
// link names none, by the link) in the same mode and quality.
bool same_download_as(const JobRecord& record, const DownloadRequest& request);

// Runs downloads: each is a job in the job table; at most `max_running` run
// at once, each on a thread of its own, and up to MAX_WAITING_DOWNLOADS others
// wait in the order they were asked for. The same video in the same mode and
// quality is one job while it waits or runs: two engines on one video would
// share its partial files. None starts once the application's `children` are
// being stopped. Any thread. Its destruction waits for the running ones.
class Downloads {
 public:
  Downloads(DownloadServices services, const ChildProcesses& children, int max_running = DEFAULT_MAX_DOWNLOADS)
      : services_(std::move(services)), children_(children), max_running_(max_running) {}
  Downloads(const Downloads&) = delete;
  Downloads& operator=(const Downloads&) = delete;
  ~Downloads();

  // How many may run at once, 1 to MAX_MAX_DOWNLOADS; set before downloads start.
  void set_max_running(int max_running);

  // Enters a "queued" job for `request` and starts it, or lets it wait;
  // returns the job id, or that of the same download already waiting or
  // running. Throws FailureError once the application has begun to stop, or
  // when MAX_WAITING_DOWNLOADS wait already.
  std::string start_download(DownloadRequest request);

  enum class CancelOutcome { Cancelled, NotFound, AlreadyEnded };
  // Ends the job: a waiting one at once ("cancelled"), a running one by
  // ending its engine (the worker then marks it "cancelled"). A running job
  // whose engine has reported its final file has already ended for this.
  CancelOutcome cancel_download(const std::string& job_id);

 private:
  struct Job {
    std::string id;
    DownloadRequest request;
    std::shared_ptr<CancelState> cancel = std::make_shared<CancelState>();
  };
  // A thread's body: runs `job`, then waiting jobs while there are any.
  void run_jobs(Job job);
  // Tells the job table each waiting job's place in line. Called under lock_.
  void note_places_in_line();
  // The job of a download the same as `request` that waits or runs and was
  // not cancelled. Called under lock_.
  std::optional<std::string> same_download(const DownloadRequest& request) const;

  DownloadServices services_;
  const ChildProcesses& children_;
  std::mutex lock_;  // taken before the job table's, never the other way round
  std::condition_variable all_ended_;
  int max_running_;
  int running_ = 0;  // threads running jobs
  std::deque<Job> waiting_;
  std::unordered_map<std::string, std::shared_ptr<CancelState>> running_jobs_;
  std::unordered_map<std::string, DownloadRequest> running_requests_;  // by job id
};

// A random version-4 UUID as 32 lower-case hexadecimal digits.
std::string new_job_id();

}  // namespace quorvane
