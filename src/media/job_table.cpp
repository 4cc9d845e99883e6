/*
 * Holds the state of each download, shared between the threads that change it and those that
 * report it. Jobs are entered whole, then changed field by field through update_job, and readers
 * get copies, so no reference into the table outlives the lock. The map finds a job by id, while a
 * separate list of ids remembers the order of entry.
 */
#include "media/job_table.h"

namespace quorvane {

std::string_view to_string(JobStatus status) {
  switch (status) {
    case JobStatus::Queued: return "queued";
    case JobStatus::Downloading: return "downloading";
    case JobStatus::Processing: return "processing";
    case JobStatus::Done: return "done";
    case JobStatus::Error: return "error";
    case JobStatus::Cancelled: return "cancelled";
  }
  // Reached only by a value outside the enumeration.
  return "error";
}

bool has_ended(JobStatus status) {
  return status == JobStatus::Done || status == JobStatus::Error || status == JobStatus::Cancelled;
}

void JobTable::enter_job(JobRecord record) {
  // Copied first, because `record` is moved from below.
  std::string job_id = record.id;
  const std::lock_guard<std::mutex> hold(lock_);
  // An id entered again replaces its record but keeps its old place, so copy_jobs lists it once.
  if (!jobs_.contains(job_id)) entry_order_.push_back(job_id);
  jobs_.insert_or_assign(std::move(job_id), std::move(record));
}

void JobTable::update_job(const std::string& job_id, const JobChange& change) {
  const std::lock_guard<std::mutex> hold(lock_);
  const auto found = jobs_.find(job_id);
  if (found == jobs_.end()) return;
  JobRecord& record = found->second;
  if (change.status) record.status = *change.status;
  if (change.percent) {
    // With 40 stored, 35 leaves 40 and 55 replaces it. A first percent is compared with 0, so a
    // negative one or a NaN stores 0.
    const double current = record.percent.value_or(0.0);
    record.percent = *change.percent > current ? *change.percent : current;  // a NaN never wins
  }
  if (change.detail) record.detail = *change.detail;
  if (change.filename) record.filename = *change.filename;
  if (change.error) record.error = *change.error;
  if (change.error_kind) record.error_kind = *change.error_kind;
  if (change.downloaded_bytes) record.downloaded_bytes = *change.downloaded_bytes;
  if (change.total_bytes) record.total_bytes = *change.total_bytes;
}

std::optional<JobRecord> JobTable::copy_job(const std::string& job_id) const {
  const std::lock_guard<std::mutex> hold(lock_);
  const auto found = jobs_.find(job_id);
  if (found == jobs_.end()) return std::nullopt;
  return found->second;
}

std::vector<JobRecord> JobTable::copy_jobs() const {
  const std::lock_guard<std::mutex> hold(lock_);
  std::vector<JobRecord> records;
  records.reserve(entry_order_.size());
  // at() finds each id, since enter_job fills both containers under the same lock.
  for (auto id = entry_order_.rbegin(); id != entry_order_.rend(); ++id) records.push_back(jobs_.at(*id));
  return records;
}

std::size_t JobTable::size() const {
  const std::lock_guard<std::mutex> hold(lock_);
  return jobs_.size();
}

}  // namespace quorvane
