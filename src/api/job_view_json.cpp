#include "api/job_view_json.h"

namespace quorvane {
namespace {

// The members every view of a job has, in their order.
Json common_json(const JobRecord& job) {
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

// The list a job was asked for with, after the members every job has.
void add_playlist(Json& out, const JobRecord& job) {
  if (!job.playlist) return;
  out["playlist"] = Json{{"id", job.playlist->id}, {"title", job.playlist->title}, {"index", job.playlist->index}};
}

}  // namespace

Json to_json(const JobRecord& job) {
  Json out = common_json(job);
  add_playlist(out, job);
  return out;
}

Json to_list_json(const JobRecord& job) {
  Json out = common_json(job);
  out["url"] = job.url;
  out["mode"] = std::string(to_string(job.mode));
  out["quality"] = job.quality;
  out["title"] = job.title;
  out["downloadedBytes"] = job.downloaded_bytes ? Json(*job.downloaded_bytes) : Json();
  out["totalBytes"] = job.total_bytes ? Json(*job.total_bytes) : Json();
  out["channel"] = job.channel;
  out["thumbnail"] = job.thumbnail;
  out["placeInLine"] = job.place_in_line ? Json(*job.place_in_line) : Json();
  add_playlist(out, job);
  return out;
}

}  // namespace quorvane
