#include "media/job_table.h"

#include "webserver/quorvane_handler.h"

namespace quorvane {

std::mutex& jobs_lock = *new std::mutex();
std::unordered_map<std::string, Json>& jobs = *new std::unordered_map<std::string, Json>();

Json new_job_record(const std::string& job_id, double created_at) {
  return Json{{"id", job_id},
              {"status", "queued"},
              {"percent", 0},
              {"detail", "Preparing download"},
              {"createdAt", created_at}};
}

void enter_job(Json record) {
  std::string job_id = record["id"].get<std::string>();
  const std::lock_guard<std::mutex> hold(jobs_lock);
  jobs.insert_or_assign(std::move(job_id), std::move(record));
}

void update_job(const std::string& job_id, const Json& changes) {
  const std::lock_guard<std::mutex> hold(jobs_lock);
  const auto found = jobs.find(job_id);
  if (found == jobs.end()) return;
  Json& record = found->second;
  for (const auto& [field, value] : changes.items()) {
    if (field == "percent" && value.is_number()) {
      const double current = record.value("percent", 0.0);
      const double given = value.get<double>();
      record["percent"] = given > current ? given : current;  // a NaN never wins
    } else {
      record[field] = value;
    }
  }
}

std::optional<Json> copy_job(const std::string& job_id) {
  const std::lock_guard<std::mutex> hold(jobs_lock);
  const auto found = jobs.find(job_id);
  if (found == jobs.end()) return std::nullopt;
  return found->second;
}

void send_job_record(QuorvaneHandler& handler, std::string_view path) {
  const std::string job_id(path.substr(path.rfind('/') + 1));
  if (const auto record = copy_job(job_id)) return handler.send_json(*record);
  handler.send_json(Json{{"error", "Download not found."}}, 404);
}

}  // namespace quorvane
