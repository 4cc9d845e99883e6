#pragma once
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/failure.h"
#include "common/sentences.h"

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
  // Bytes fetched and expected so far, over all streams, once known.
  std::optional<long long> downloaded_bytes{};
  std::optional<long long> total_bytes{};
  // What was asked for, for the job list: the clean link, "video" or
  // "audio", the height or bitrate, and the title the page knew.
  std::string url{};
  std::string mode{};
  long long quality = 0;
  std::string title{};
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
  std::optional<long long> downloaded_bytes{};
  std::optional<long long> total_bytes{};
};

// The table of this run's jobs, by id. Records are entered once and never
// removed. The lock is held only to enter, change or copy a record: never
// across I/O, a child process or a response. Any thread.
class JobTable {
 public:
  // Puts `record` under its id.
  void enter_job(JobRecord record);

  // Applies `change` to the job's record. The stored percent is the larger of
  // the old and the given one (a NaN never wins). An unknown id changes nothing.
  void update_job(const std::string& job_id, const JobChange& change);

  // A snapshot of the job's record, or nothing for an unknown id.
  std::optional<JobRecord> copy_job(const std::string& job_id) const;

  // Snapshots of every record, the most recently entered first.
  std::vector<JobRecord> copy_jobs() const;

  std::size_t size() const;

 private:
  mutable std::mutex lock_;
  std::unordered_map<std::string, JobRecord> jobs_;
  std::vector<std::string> entry_order_;  // ids, oldest first
};

}  // namespace quorvane
