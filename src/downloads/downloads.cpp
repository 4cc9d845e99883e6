#include "downloads/downloads.h"

#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_generators.hpp>

#include <algorithm>
#include <chrono>
#include <thread>

#include "common/ascii.h"
#include "common/failure.h"
#include "common/sentences.h"
#include "downloads/job_table.h"
#include "processes/child_process.h"

namespace quorvane {
namespace {

// One video, by its id or, when the link names none, by the link.
bool same_download_of(const DownloadRequest& a, const DownloadRequest& b) {
  const bool same_video = a.video_id.empty() ? a.link == b.link : a.video_id == b.video_id;
  return same_video && a.mode == b.mode && a.quality == b.quality;
}

}  // namespace

bool same_download_as(const JobRecord& record, const DownloadRequest& request) {
  const bool same_video = request.video_id.empty() ? record.url == request.link : record.video_id == request.video_id;
  return same_video && record.mode == request.mode && record.quality == request.quality;
}

std::string new_job_id() {
  boost::uuids::random_generator generate;  // one per call: not safe to share across threads
  const boost::uuids::uuid id = generate();
  return hex_text(std::span<const std::uint8_t>(id.begin(), id.end()));
}

Downloads::~Downloads() {
  std::unique_lock<std::mutex> hold(lock_);
  all_ended_.wait(hold, [&] { return running_ == 0; });
}

void Downloads::set_max_running(int max_running) {
  const std::lock_guard<std::mutex> hold(lock_);
  max_running_ = std::clamp(max_running, 1, MAX_MAX_DOWNLOADS);
}

std::string Downloads::start_download(DownloadRequest request) {
  if (children_.stopping()) {
    throw FailureError(sentences::SHUTTING_DOWN);
  }
  Job job{.id = new_job_id(), .request = std::move(request)};
  const double now =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  JobRecord record{.id = job.id,
                   .created_at = now,
                   .url = job.request.link,
                   .mode = job.request.mode,
                   .quality = job.request.quality,
                   .title = job.request.metadata.title,
                   .channel = job.request.metadata.channel,
                   .thumbnail = job.request.metadata.thumbnail,
                   .video_id = job.request.video_id,
                   .playlist = job.request.playlist,
                   .folder_name = job.request.folder_name,
                   .name_prefix = job.request.name_prefix};
  std::string job_id = job.id;
  const std::lock_guard<std::mutex> hold(lock_);
  if (auto same = same_download(job.request)) return std::move(*same);
  // This download again replaces its rows that failed or were cancelled.
  services_.jobs.remove_ended_jobs([&](const JobRecord& old) {
    return old.status != JobStatus::Done && same_download_as(old, job.request);
  });
  // Entered under this lock, so that a cancel never sees a job that is in
  // the table but neither waiting nor running.
  if (running_ >= max_running_) {
    if (waiting_.size() >= MAX_WAITING_DOWNLOADS) throw FailureError(sentences::TOO_MANY_WAITING);
    record.detail = sentences::WAITING_FOR_SLOT;
    record.place_in_line = static_cast<int>(waiting_.size()) + 1;
    services_.jobs.enter_job(std::move(record));
    waiting_.push_back(std::move(job));
    return job_id;
  }
  services_.jobs.enter_job(std::move(record));
  running_jobs_.emplace(job.id, job.cancel);
  running_requests_.emplace(job.id, job.request);
  ++running_;
  try {
    std::thread([this, job = std::move(job)]() mutable { run_jobs(std::move(job)); }).detach();
  } catch (const std::system_error&) {
    --running_;
    running_jobs_.erase(job_id);
    running_requests_.erase(job_id);
    const Failure busy = sentences::TOO_MUCH_OPEN;
    services_.jobs.update_job(job_id, {.status = JobStatus::Error,
                                       .detail = std::string(sentences::STOPPED),
                                       .error = busy.sentence,
                                       .error_kind = busy.kind});
    throw FailureError(busy);
  }
  return job_id;
}

void Downloads::run_jobs(Job job) {
  for (;;) {
    download_worker(services_, job.id, job.request, job.cancel.get());
    const std::lock_guard<std::mutex> hold(lock_);
    running_jobs_.erase(job.id);
    running_requests_.erase(job.id);
    if (waiting_.empty() || running_ > max_running_) {
      --running_;
      all_ended_.notify_all();  // under the lock: the object may go as soon as it is released
      return;
    }
    job = std::move(waiting_.front());
    waiting_.pop_front();
    note_places_in_line();
    running_jobs_.emplace(job.id, job.cancel);
    running_requests_.emplace(job.id, job.request);
    services_.jobs.update_job(job.id, {.detail = std::string(sentences::PREPARING)});
  }
}

void Downloads::note_places_in_line() {
  std::vector<std::string> ids;
  ids.reserve(waiting_.size());
  for (const Job& job : waiting_) ids.push_back(job.id);
  services_.jobs.set_places_in_line(ids);
}

std::optional<std::string> Downloads::same_download(const DownloadRequest& request) const {
  for (const Job& job : waiting_) {
    if (same_download_of(job.request, request)) return job.id;
  }
  for (const auto& [job_id, running] : running_requests_) {
    if (!same_download_of(running, request)) continue;
    const auto cancelled = running_jobs_.find(job_id);
    if (cancelled == running_jobs_.end() || cancelled->second->cancel_requested()) continue;
    // A job that has ended may hold its thread for a moment; a new one runs the download again.
    const auto record = services_.jobs.copy_job(job_id);
    if (record && !has_ended(record->status)) return job_id;
  }
  return std::nullopt;
}

Downloads::CancelOutcome Downloads::cancel_download(const std::string& job_id) {
  const std::lock_guard<std::mutex> hold(lock_);
  const auto record = services_.jobs.copy_job(job_id);
  if (!record) return CancelOutcome::NotFound;
  // A job that has ended may still hold its thread for a moment: it has ended all the same.
  if (has_ended(record->status)) return CancelOutcome::AlreadyEnded;
  if (const auto running = running_jobs_.find(job_id); running != running_jobs_.end()) {
    return running->second->request_cancel() ? CancelOutcome::Cancelled : CancelOutcome::AlreadyEnded;
  }
  const auto waiting = std::find_if(waiting_.begin(), waiting_.end(), [&](const Job& job) { return job.id == job_id; });
  if (waiting != waiting_.end()) {
    waiting_.erase(waiting);
    note_places_in_line();
    services_.jobs.update_job(job_id, {.status = JobStatus::Cancelled, .detail = std::string(sentences::CANCELLED)});
    return CancelOutcome::Cancelled;
  }
  return CancelOutcome::AlreadyEnded;
}

}  // namespace quorvane
