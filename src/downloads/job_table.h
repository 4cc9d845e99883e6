#pragma once
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/failure.h"
#include "common/media_mode.h"
#include "common/sentences.h"
#include "downloads/playlist_place.h"

namespace quorvane {

enum class JobStatus { Queued, Downloading, Processing, Done, Error, Cancelled };

// "queued", "downloading", "processing", "done", "error", "cancelled".
std::string_view to_string(JobStatus status);

// One download as the front-end polls it.
struct JobRecord {
  std::string id;
  JobStatus status = JobStatus::Queued;
  // Nothing until the first update that carries a percent: the integer 0 on the wire.
  std::optional<double> percent{};
  std::string detail = std::string(sentences::PREPARING);
  double created_at = 0;  // seconds since the epoch, with the fraction
  std::optional<std::string> filename{};  // from "done" on
  std::optional<std::string> error{};     // from "error" on
  std::optional<FailureKind> error_kind{};  // with the error
  bool sign_in_may_help = false;            // with the error: a sign-in may get past it
  // Bytes fetched and expected so far, over all streams, once known.
  std::optional<long long> downloaded_bytes{};
  std::optional<long long> total_bytes{};
  // What was asked for, for the job list: the clean link, the mode, the
  // height or bitrate, and the title the page knew.
  std::string url{};
  MediaMode mode = MediaMode::Video;
  long long quality = 0;
  std::string title{};
  // The rest of what the download is saved with, so that a page rebuilt
  // from the job list shows and retries it as it was asked for.
  std::string channel{};
  std::string thumbnail{};
  std::string video_id{};  // from the link's shape; "" when it names none. Not sent.
  // 1 for the next waiting job to start, 2 for the one after; nothing for a
  // job that does not wait for a free place.
  std::optional<int> place_in_line{};
  // The list the job was asked for with, and its place there; nothing for a video alone.
  std::optional<PlaylistPlace> playlist{};
  // The list's folder inside the download folder and the file name's start
  // there ("03 - "), as the request had them, so a retry saves where the
  // list's other files are. Not sent.
  std::string folder_name{};
  std::string name_prefix{};
};

// True for "done", "error" and "cancelled": nothing changes any more.
bool has_ended(JobStatus status);

// The fields one update replaces; those left empty stay as they are.
struct JobChange {
  std::optional<JobStatus> status{};
  std::optional<double> percent{};  // never lowers the stored percent
  std::optional<std::string> detail{};
  std::optional<std::string> filename{};
  std::optional<std::string> error{};
  std::optional<FailureKind> error_kind{};
  bool sign_in_may_help = false;  // goes with `error`: replaced whenever it is, else not read
  std::optional<long long> downloaded_bytes{};
  std::optional<long long> total_bytes{};
  // The total is no longer known (a stream to come has no size yet): an
  // earlier total would otherwise read "N of N" while that stream remains.
  bool total_unknown = false;
};

// The table of this run's jobs, by id. A job that has ended leaves it
// ENDED_KEPT_FOR after it ended, and only the last MAX_ENDED ended jobs stay:
// both are checked whenever a job is entered or changed, and when asked. The lock is held
// only to enter, change or copy records: never across I/O, a child process
// or a response. Any thread.
//
// A change of the jobs' statuses (a job entered, one whose status changes,
// one that leaves the table) is told to the status listener, after the lock
// is released; progress within a status is not.
class JobTable {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::hours ENDED_KEPT_FOR{1};
  static constexpr std::size_t MAX_ENDED = 200;

  // `clock` tells how long ago a job ended; tests give their own.
  explicit JobTable(std::function<Clock::time_point()> clock = Clock::now) : clock_(std::move(clock)) {}

  // Called on the changing thread after each change of the jobs' statuses,
  // outside the table's lock (it may take locks of its own; it must not
  // change the table). Set once, before the table is shared between threads.
  void on_status_change(std::function<void()> listener) { status_listener_ = std::move(listener); }

  // Puts `record` under its id.
  void enter_job(JobRecord record);

  // Applies `change` to the job's record. The stored percent is the larger of
  // the old and the given one (a NaN never wins). An unknown id changes nothing.
  void update_job(const std::string& job_id, const JobChange& change);

  enum class RemoveOutcome { Removed, NotFound, NotEnded };
  // Takes an ended job out of the table: a person has seen its end.
  RemoveOutcome remove_job(const std::string& job_id);

  // Takes every ended job that `which` selects out of the table; returns how many.
  std::size_t remove_ended_jobs(const std::function<bool(const JobRecord&)>& which);

  // Drops the ended jobs that are too old now, though nothing changed: a
  // reader of the list calls it first, so an idle table ages too.
  void forget_expired();

  // Gives the jobs of `waiting` (ids, the next to start first) their place
  // in line, and every other job none.
  void set_places_in_line(const std::vector<std::string>& waiting);

  // A snapshot of the job's record, or nothing for an unknown id.
  std::optional<JobRecord> copy_job(const std::string& job_id) const;

  // Snapshots of every record, the most recently entered first.
  std::vector<JobRecord> copy_jobs() const;

  // Grows with every change of the table: the same number, the same records.
  unsigned long long revision() const;

  // copy_jobs with the revision it shows, and how many jobs had been saved by
  // then: every job that became "done" in this table, those that have left it
  // since included, so that a reader who missed a quick download's whole life
  // still learns that the history has grown.
  struct Snapshot {
    unsigned long long revision = 0;
    std::vector<JobRecord> records;
    unsigned long long saved = 0;
  };
  Snapshot snapshot() const;

  std::size_t size() const;

 private:
  // Notes that `job_id` has just ended.
  void note_end(const std::string& job_id, Clock::time_point now);
  // Drops the ended jobs that are too old or too many; whether any went.
  // Called under the lock.
  bool prune(Clock::time_point now);
  std::vector<JobRecord> copy_in_order() const;  // called under the lock
  void erase(const std::string& job_id);          // called under the lock
  void tell_status_changed() const;

  std::function<void()> status_listener_;  // set before use, then only read
  const std::function<Clock::time_point()> clock_;
  mutable std::mutex lock_;
  std::unordered_map<std::string, JobRecord> jobs_;
  std::vector<std::string> entry_order_;  // ids, oldest first
  std::deque<std::pair<Clock::time_point, std::string>> ended_;  // ids, the earliest end first
  unsigned long long revision_ = 0;
  unsigned long long saved_ = 0;  // jobs that became "done"
};

}  // namespace quorvane
