#include "api/routes.h"

#include <array>

#include "api/download_facts.h"
#include "api/download_request_json.h"
#include "api/engine_update_json.h"
#include "api/file_routes.h"
#include "api/folder_actions.h"
#include "api/job_view_json.h"
#include "api/playlist_routes.h"
#include "api/sign_in_routes.h"
#include "api/video_card_json.h"
#include "common/json_values.h"
#include "common/platform.h"
#include "common/sentences.h"
#include "downloads/download_request.h"
#include "engine/error_wording.h"
#include "history/history_entry.h"
#include "links/link_shape.h"
#include "links/link_validation.h"
#include "links/playlist_link.h"
#include "lookup/inspection.h"

namespace quorvane {
namespace {

Json challenge_solver_json(const std::optional<ChallengeSolver>& solver) {
  if (!solver) return Json();
  return *solver == ChallengeSolver::Bundled ? "bundled" : "fetched";
}

// "upToDate" is false as well for a current engine that cannot solve
// YouTube's challenges (no JavaScript runtime): the page's notice names which.
Response engine_status(const Request&, Services& services) {
  const EngineProfile profile = services.engine.profile();
  return {200, Json{
                   {"version", profile.version.empty() ? Json() : Json(profile.version)},
                   {"upToDate", engine_up_to_date(profile, services.engine_updates.today())},
                   {"jsRuntime", profile.js_runtime
                                     ? Json(profile.js_runtime->name + " " + profile.js_runtime->version)
                                     : Json()},
                   {"challengeSolver", challenge_solver_json(profile.challenge_solver())},
                   {"platform", std::string(PLATFORM_NAME)},
                   {"packaged", services.locations.PACKAGED},
                   {"firstEngine", first_engine_json(services.engine_updates.first_engine())},
                   {"update", to_json(services.engine_updates.status())},
               }};
}

// Starts a check of the engine's release channel now, unless one runs or
// updates are off; /api/engine follows it.
Response engine_update(const Request&, Services& services) {
  services.engine_updates.check_now();
  return {202, Json{{"update", to_json(services.engine_updates.status())}}};
}

Response history(const Request&, Services& services) {
  return {200, Json{{"items", to_json(services.history.read_history())}}};
}

// Polled by the page: the text written at the table's last change.
Response job_list(const Request&, Services& services) {
  services.jobs.forget_expired();
  return Response{.status = 200, .body = Json(), .text = services.job_list.current()};
}

// GET /api/jobs/<id>: the id after the last "/", matched exactly.
Response job(const Request& request, Services& services) {
  const std::string job_id(request.path.substr(request.path.rfind('/') + 1));
  if (const auto job = services.jobs.copy_job(job_id)) return {200, to_json(*job)};
  return failure_response(sentences::DOWNLOAD_NOT_FOUND);
}

Response not_found(const Request&, Services&) { return failure_response(sentences::NOT_FOUND); }

// The card of a video looked up lately answers at once; otherwise the
// engine looks it up. Either way an engine then gets ready for the download
// that may follow: only after a look-up that succeeded.
Response inspect(const Request& request, Services& services) {
  const std::string url = validate_youtube_url(member_or_null(request.body, "url"));
  const LinkShape shape = link_shape(url);
  std::optional<VideoCard> card;
  if (!shape.names_list && !shape.video_id.empty()) card = services.records.recent_card(shape.video_id);
  if (!card) {
    try {
      card = inspect_video(url, shape, services.engine, services.records, services.lookups);
    } catch (const EngineError& failure) {
      // A look-up has no chosen quality yet: a format gone means the video is not provided.
      Failure worded = engine_failure(
          failure.report(), {.sign_in_browser = sign_in_browser_name(services.settings.current().sign_in)});
      if (worded.kind == FailureKind::NoDownload || worded.kind == FailureKind::QualityGone) {
        throw FailureError(sentences::VIDEO_NOT_PROVIDED);
      }
      throw FailureError(std::move(worded));
    }
  }
  services.engine.prepare_download();
  Json answer = to_json(*card);
  // A video with its list beside it: the list is a second choice.
  if (const auto list = list_beside_video(shape)) {
    answer["playlist"] = Json{{"id", list->list_id}, {"url", list->engine_link}};
  }
  return {200, std::move(answer)};
}

// The download is titled and saved from what the server knows of the
// video; a caller whose video it knows nothing of may send its own metadata.
// One the folders have no room for, as its card's size says, is refused
// before it starts.
Response download(const Request& request, Services& services) {
  DownloadRequest download = parse_download_request(request.body);
  keep_replaced_place(download, services);
  if (auto facts = known_facts(download, services)) download.metadata = std::move(*facts);
  if (auto no_room = missing_room(download, services)) throw FailureError(std::move(*no_room));
  const std::string job_id = services.downloads.start_download(std::move(download));
  return {202, Json{{"jobId", job_id}}};
}

// The <id> of "/api/jobs/<id>/<action>": the route matched that shape.
std::string job_id_of(std::string_view target, std::string_view action) {
  constexpr std::string_view PREFIX = "/api/jobs/";
  return std::string(target.substr(PREFIX.size(), target.size() - PREFIX.size() - action.size() - 1));
}

// POST /api/jobs/<id>/cancel
Response cancel(const Request& request, Services& services) {
  const std::string job_id = job_id_of(request.target, "cancel");
  switch (services.downloads.cancel_download(job_id)) {
    case Downloads::CancelOutcome::Cancelled: return {200, Json{{"ok", true}}};
    case Downloads::CancelOutcome::NotFound: return failure_response(sentences::DOWNLOAD_NOT_FOUND);
    case Downloads::CancelOutcome::AlreadyEnded: break;
  }
  return failure_response(sentences::ALREADY_FINISHED);
}

// POST /api/jobs/<id>/remove: a person has seen the job's end.
Response remove_job(const Request& request, Services& services) {
  const std::string job_id = job_id_of(request.target, "remove");
  switch (services.jobs.remove_job(job_id)) {
    case JobTable::RemoveOutcome::Removed: return {200, Json{{"ok", true}}};
    case JobTable::RemoveOutcome::NotFound: return failure_response(sentences::DOWNLOAD_NOT_FOUND);
    case JobTable::RemoveOutcome::NotEnded: break;
  }
  return failure_response(sentences::STILL_RUNNING);
}

// POST /api/jobs/clear-finished: every job that has ended leaves the list.
Response clear_finished(const Request&, Services& services) {
  const std::size_t removed = services.jobs.remove_ended_jobs([](const JobRecord&) { return true; });
  return {200, Json{{"removed", removed}}};
}

using M = Route::Method;
using Match = Route::Match;
using Body = Route::Body;

constexpr std::array<Route, 22> ROUTES = {{
    {M::Get, Match::Equals, "/api/health", "", Body::None, health_route},
    {M::Get, Match::Equals, "/api/engine", "", Body::None, engine_status},
    {M::Get, Match::Equals, "/api/history", "", Body::None, history},
    {M::Get, Match::Equals, "/api/jobs", "", Body::None, job_list},
    {M::Get, Match::Prefix, "/api/jobs/", "", Body::None, job},
    {M::Get, Match::Equals, "/api/sign-in", "", Body::None, sign_in_route},
    {M::Get, Match::Prefix, "/api/", "", Body::None, not_found},
    {M::Post, Match::Equals, "/api/inspect", "", Body::Json, inspect},
    {M::Post, Match::Equals, "/api/download", "", Body::Json, download},
    {M::Post, Match::Equals, "/api/playlist", "", Body::Json, playlist_route},
    {M::Post, Match::Equals, "/api/playlist/download", "", Body::Json, playlist_download_route},
    {M::Post, Match::Equals, "/api/engine/update", "", Body::None, engine_update},
    {M::Post, Match::Equals, "/api/open-folder", "", Body::None, open_folder_route},
    {M::Post, Match::Equals, "/api/reveal-file", "", Body::Json, reveal_file_route},
    {M::Post, Match::Equals, "/api/open-file", "", Body::Json, open_file_route},
    {M::Post, Match::Equals, "/api/download-folder", "", Body::Json, choose_download_folder_route},
    {M::Post, Match::Equals, "/api/sign-in", "", Body::Json, choose_sign_in_route},
    {M::Post, Match::Equals, "/api/history/remove", "", Body::Json, remove_history_route},
    {M::Post, Match::Equals, "/api/history/clear", "", Body::None, clear_history_route},
    {M::Post, Match::Around, "/api/jobs/", "/cancel", Body::None, cancel},
    {M::Post, Match::Equals, "/api/jobs/clear-finished", "", Body::None, clear_finished},
    {M::Post, Match::Around, "/api/jobs/", "/remove", Body::None, remove_job},
}};

}  // namespace

bool Route::matches(std::string_view request) const {
  switch (match) {
    case Match::Equals: return request == path;
    case Match::Prefix: return request.starts_with(path);
    case Match::Around:
      return request.size() > path.size() + suffix.size() && request.starts_with(path) && request.ends_with(suffix);
  }
  return false;
}

const Route* find_route(Route::Method method, std::string_view path_or_target) {
  for (const Route& route : ROUTES) {
    if (route.method == method && route.matches(path_or_target)) return &route;
  }
  return nullptr;
}

Response answer_guarded(const std::function<Response()>& work, bool packaged) {
  try {
    return work();
  } catch (const std::exception& failure) {
    return failure_response(packaged ? sentences::as_packaged(failure_of(failure)) : failure_of(failure));
  } catch (...) {
    return failure_response(sentences::INTERNAL);
  }
}

}  // namespace quorvane
