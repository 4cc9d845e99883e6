#include "downloads/job_table.h"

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
  return "error";
}

bool has_ended(JobStatus status) {
  return status == JobStatus::Done || status == JobStatus::Error || status == JobStatus::Cancelled;
}

void JobTable::tell_status_changed() const {
  if (status_listener_) status_listener_();
}

void JobTable::enter_job(JobRecord record) {
  std::string job_id = record.id;
  const bool ended = has_ended(record.status);
  const Clock::time_point now = clock_();
  {
    const std::lock_guard<std::mutex> hold(lock_);
    const bool done = record.status == JobStatus::Done;
    const auto [entry, added] = jobs_.insert_or_assign(job_id, std::move(record));
    if (added) entry_order_.push_back(job_id);
    if (ended) note_end(job_id, now);
    if (done) ++saved_;
    prune(now);
    ++revision_;
  }
  tell_status_changed();
}

void JobTable::update_job(const std::string& job_id, const JobChange& change) {
  const Clock::time_point now = clock_();
  std::unique_lock<std::mutex> hold(lock_);
  const auto found = jobs_.find(job_id);
  if (found == jobs_.end()) return;
  JobRecord& record = found->second;
  const bool had_ended = has_ended(record.status);
  const bool was_done = record.status == JobStatus::Done;
  // Every progress line names the status again: only a new one counts.
  bool status_changed = change.status && *change.status != record.status;
  if (change.status) record.status = *change.status;
  if (change.percent) {
    const double current = record.percent.value_or(0.0);
    record.percent = *change.percent > current ? *change.percent : current;  // a NaN never wins
  }
  if (change.detail) record.detail = *change.detail;
  if (change.filename) record.filename = *change.filename;
  if (change.error) {
    record.error = *change.error;
    record.sign_in_may_help = change.sign_in_may_help;
  }
  if (change.error_kind) record.error_kind = *change.error_kind;
  if (change.downloaded_bytes) record.downloaded_bytes = *change.downloaded_bytes;
  if (change.total_bytes) record.total_bytes = *change.total_bytes;
  if (change.total_unknown) record.total_bytes.reset();
  if (!had_ended && has_ended(record.status)) note_end(job_id, now);
  if (!was_done && record.status == JobStatus::Done) ++saved_;
  status_changed = prune(now) || status_changed;
  ++revision_;
  hold.unlock();
  if (status_changed) tell_status_changed();
}

void JobTable::note_end(const std::string& job_id, Clock::time_point now) {
  ended_.emplace_back(now, job_id);
}

bool JobTable::prune(Clock::time_point now) {
  bool pruned = false;
  while (!ended_.empty() && (ended_.size() > MAX_ENDED || now - ended_.front().first >= ENDED_KEPT_FOR)) {
    const std::string job_id = std::move(ended_.front().second);
    ended_.pop_front();
    const auto found = jobs_.find(job_id);
    // An id entered again since it ended is another job by now.
    if (found == jobs_.end() || !has_ended(found->second.status)) continue;
    erase(job_id);
    pruned = true;
  }
  return pruned;
}

void JobTable::forget_expired() {
  const Clock::time_point now = clock_();
  {
    const std::lock_guard<std::mutex> hold(lock_);
    if (!prune(now)) return;
    ++revision_;
  }
  tell_status_changed();
}

void JobTable::erase(const std::string& job_id) {
  jobs_.erase(job_id);
  std::erase(entry_order_, job_id);
}

JobTable::RemoveOutcome JobTable::remove_job(const std::string& job_id) {
  {
    const std::lock_guard<std::mutex> hold(lock_);
    const auto found = jobs_.find(job_id);
    if (found == jobs_.end()) return RemoveOutcome::NotFound;
    if (!has_ended(found->second.status)) return RemoveOutcome::NotEnded;
    erase(job_id);  // its entry in ended_ goes when its turn to be pruned comes
    ++revision_;
  }
  tell_status_changed();
  return RemoveOutcome::Removed;
}

std::size_t JobTable::remove_ended_jobs(const std::function<bool(const JobRecord&)>& which) {
  std::vector<std::string> chosen;
  {
    const std::lock_guard<std::mutex> hold(lock_);
    for (const auto& [job_id, record] : jobs_) {
      if (has_ended(record.status) && which(record)) chosen.push_back(job_id);
    }
    for (const std::string& job_id : chosen) erase(job_id);
    if (chosen.empty()) return 0;
    ++revision_;
  }
  tell_status_changed();
  return chosen.size();
}

void JobTable::set_places_in_line(const std::vector<std::string>& waiting) {
  const std::lock_guard<std::mutex> hold(lock_);
  std::unordered_map<std::string_view, int> places;
  for (std::size_t i = 0; i < waiting.size(); ++i) places.emplace(waiting[i], static_cast<int>(i) + 1);
  bool changed = false;
  for (auto& [job_id, record] : jobs_) {
    const auto place = places.find(job_id);
    const std::optional<int> now = place == places.end() ? std::nullopt : std::optional<int>(place->second);
    if (record.place_in_line == now) continue;
    record.place_in_line = now;
    changed = true;
  }
  if (changed) ++revision_;
}

std::optional<JobRecord> JobTable::copy_job(const std::string& job_id) const {
  const std::lock_guard<std::mutex> hold(lock_);
  const auto found = jobs_.find(job_id);
  if (found == jobs_.end()) return std::nullopt;
  return found->second;
}

std::vector<JobRecord> JobTable::copy_in_order() const {
  std::vector<JobRecord> records;
  records.reserve(entry_order_.size());
  for (auto id = entry_order_.rbegin(); id != entry_order_.rend(); ++id) records.push_back(jobs_.at(*id));
  return records;
}

std::vector<JobRecord> JobTable::copy_jobs() const {
  const std::lock_guard<std::mutex> hold(lock_);
  return copy_in_order();
}

unsigned long long JobTable::revision() const {
  const std::lock_guard<std::mutex> hold(lock_);
  return revision_;
}

JobTable::Snapshot JobTable::snapshot() const {
  const std::lock_guard<std::mutex> hold(lock_);
  return Snapshot{revision_, copy_in_order(), saved_};
}

std::size_t JobTable::size() const {
  const std::lock_guard<std::mutex> hold(lock_);
  return jobs_.size();
}

}  // namespace quorvane
