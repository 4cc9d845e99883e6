#include "webserver/api_routes.h"

#include "common/json_values.h"
#include "history/history_store.h"
#include "media/download_request.h"
#include "media/downloads.h"
#include "media/engine/engine.h"
#include "media/inspection.h"
#include "media/job_table.h"
#include "media/link_validation.h"
#include "webserver/folder_actions.h"
#include "webserver/quorvane_handler.h"

namespace quorvane {
void send_health(QuorvaneHandler& handler, std::string_view) {
  handler.send_json(
      Json{{"status", "ok"}, {"downloadDirectory", handler.context().locations.DOWNLOAD_DIR.string()}});
}

void send_history(QuorvaneHandler& handler, std::string_view) {
  handler.send_json(Json{{"items", to_json(handler.context().history.read_history())}});
}

void send_job_record(QuorvaneHandler& handler, std::string_view path) {
  const std::string job_id(path.substr(path.rfind('/') + 1));
  if (const auto record = handler.context().jobs.copy_job(job_id)) return handler.send_json(to_json(*record));
  handler.send_json(Json{{"error", "Download not found."}}, 404);
}

void send_job_list(QuorvaneHandler& handler, std::string_view) {
  Json items = Json::array();
  for (const JobRecord& record : handler.context().jobs.copy_jobs()) items.push_back(to_list_json(record));
  handler.send_json(Json{{"items", std::move(items)}});
}

void send_engine_status(QuorvaneHandler& handler, std::string_view) {
  const EngineProfile profile = handler.context().engine.profile();
  handler.send_json(Json{
      {"version", profile.version.empty() ? Json() : Json(profile.version)},
      {"upToDate", profile.is_up_to_date()},
      {"jsRuntime", profile.js_runtime ? Json(profile.js_runtime->name + " " + profile.js_runtime->version) : Json()},
  });
}

void send_api_not_found(QuorvaneHandler& handler, std::string_view) {
  handler.send_json(Json{{"error", "Not found."}}, 404);
}

void answer_inspect(QuorvaneHandler& handler) {
  const Json body = handler.read_json();
  const std::string url = validate_youtube_url(member_or_null(body, "url"));
  handler.send_json(inspect_video(url, handler.context().engine, handler.context().records));
}

void answer_download(QuorvaneHandler& handler) {
  DownloadRequest request = parse_download_request(handler.read_json());
  const std::string job_id = handler.context().downloads.start_download(std::move(request));
  handler.send_json(Json{{"jobId", job_id}}, 202);
}

void answer_open_folder(QuorvaneHandler& handler) {
  open_download_folder(handler.context().locations.DOWNLOAD_DIR);
  handler.send_json(Json{{"ok", true}});
}

void answer_reveal_file(QuorvaneHandler& handler) {
  const Json body = handler.read_json();
  reveal_finished_file(handler.context().locations.DOWNLOAD_DIR, member_or_null(body, "filename"));
  handler.send_json(Json{{"ok", true}});
}

void answer_cancel(QuorvaneHandler& handler) {
  constexpr std::string_view PREFIX = "/api/jobs/", SUFFIX = "/cancel";
  const std::string_view target = handler.request().target;
  const std::string job_id(target.substr(PREFIX.size(), target.size() - PREFIX.size() - SUFFIX.size()));
  switch (handler.context().downloads.cancel_download(job_id)) {
    case Downloads::CancelOutcome::Cancelled: return handler.send_json(Json{{"ok", true}});
    case Downloads::CancelOutcome::NotFound: return handler.send_json(Json{{"error", "Download not found."}}, 404);
    case Downloads::CancelOutcome::AlreadyEnded:
      return handler.send_json(Json{{"error", "That download has already finished."}}, 409);
  }
}

}  // namespace quorvane
