#include "api/job_view_json.h"

namespace quorvane {

Json to_json(const JobRecord& job) {
  Json out{{"id", job.id},
           {"status", std::string(to_string(job.status))},
           {"percent", job.percent ? Json(*job.percent) : Json(0)},
           {"detail", job.detail},
           {"createdAt", job.created_at}};
  if (job.filename) out["filename"] = *job.filename;
  if (job.error) {
    out["error"] = *job.error;
    out["code"] = std::string(failure_code(job.error_kind.value_or(FailureKind::Internal)));
    if (job.sign_in_may_help) out["signIn"] = true;
  }
  return out;
}

Json to_list_json(const JobRecord& job) {
  Json out = to_json(job);
  out["url"] = job.url;
  out["mode"] = std::string(to_string(job.mode));
  out["quality"] = job.quality;
  out["title"] = job.title;
  out["downloadedBytes"] = job.downloaded_bytes ? Json(*job.downloaded_bytes) : Json();
  out["totalBytes"] = job.total_bytes ? Json(*job.total_bytes) : Json();
  out["channel"] = job.channel;
  out["thumbnail"] = job.thumbnail;
  out["placeInLine"] = job.place_in_line ? Json(*job.place_in_line) : Json();
  return out;
}

}  // namespace quorvane
