#include "api/playlist_routes.h"

#include <algorithm>

#include "api/playlist_jobs.h"
#include "api/playlist_json.h"
#include "api/playlist_request_json.h"
#include "common/json_values.h"
#include "engine/error_wording.h"
#include "links/link_shape.h"
#include "links/link_validation.h"
#include "lookup/playlist_lookup.h"

namespace quorvane {
namespace {

// The list's card, its engine's failures worded as a look-up's are.
PlaylistCard card_of(const std::string& url, const PlaylistLink& list, Services& services) {
  try {
    return look_up_playlist(url, list, services.engine, services.playlists, services.lookups);
  } catch (const EngineError& failure) {
    throw FailureError(engine_failure(
        failure.report(), {.sign_in_browser = sign_in_browser_name(services.settings.current().sign_in)}));
  }
}

}  // namespace

Response playlist_route(const Request& request, Services& services) {
  const std::string url = validate_youtube_url(member_or_null(request.body, "url"));
  const PlaylistLink list = playlist_link(link_shape(url));
  const PlaylistCard card = card_of(url, list, services);
  services.engine.prepare_download();  // the list's downloads may follow, as a video's
  return {200, to_json(card)};
}

Response playlist_download_route(const Request& request, Services& services) {
  const PlaylistDownloadRequest asked = parse_playlist_download_request(request.body);
  const PlaylistCard card = card_of(asked.link, asked.list, services);
  PlaylistPlan plan = plan_playlist(card, asked, services.history.read_history());
  Json job_ids = Json::array();
  std::size_t queued = 0;
  for (; queued < plan.downloads.size(); ++queued) {
    std::string job_id;
    try {
      job_id = services.downloads.start_download(std::move(plan.downloads[queued]));
    } catch (const FailureError& failure) {
      // The rest wait to be added as places free up; any other failure is the answer.
      if (failure.kind() != FailureKind::QueueFull) throw;
      break;
    }
    // A video already waiting or running in this mode and quality answers with that job.
    if (std::find(job_ids.begin(), job_ids.end(), job_id) == job_ids.end()) job_ids.push_back(std::move(job_id));
  }
  Json skipped = Json::array();
  for (const SkippedVideo& video : plan.skipped) skipped.push_back(Json{{"id", video.id}, {"reason", video.reason}});
  return {202, Json{{"jobIds", std::move(job_ids)},
                    {"skipped", std::move(skipped)},
                    {"notQueued", plan.downloads.size() - queued}}};
}

}  // namespace quorvane
