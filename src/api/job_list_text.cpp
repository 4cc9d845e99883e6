#include "api/job_list_text.h"

#include <string>
#include <tuple>
#include <utility>

#include "api/job_view_json.h"
#include "common/json_text.h"

namespace quorvane {
namespace {

// Every member that to_list_json writes.
auto members(const JobRecord& job) {
  return std::tie(job.id, job.status, job.percent, job.detail, job.created_at, job.filename, job.error, job.error_kind,
                  job.sign_in_may_help, job.downloaded_bytes, job.total_bytes, job.url, job.mode, job.quality,
                  job.title, job.channel, job.thumbnail, job.place_in_line, job.playlist);
}

}  // namespace

std::shared_ptr<const std::string> JobListText::current() {
  const std::lock_guard<std::mutex> hold(lock_);
  if (text_ && revision_ == jobs_.revision()) return text_;
  JobTable::Snapshot snapshot = jobs_.snapshot();
  std::unordered_map<std::string, Written> written;
  written.reserve(snapshot.records.size());
  std::string text = R"({"items": [)";
  for (JobRecord& job : snapshot.records) {
    const auto before = written_.find(job.id);
    const bool unchanged = before != written_.end() && members(before->second.record) == members(job);
    std::string item = unchanged ? std::move(before->second.text) : to_json_text(to_list_json(job));
    if (text.back() != '[') text += ", ";
    text += item;
    std::string job_id = job.id;
    written.insert_or_assign(std::move(job_id), Written{std::move(job), std::move(item)});
  }
  text += R"(], "saved": )" + std::to_string(snapshot.saved) + "}";
  written_ = std::move(written);  // jobs gone from the table leave it too
  text_ = std::make_shared<const std::string>(std::move(text));
  revision_ = snapshot.revision;
  return text_;
}

}  // namespace quorvane
