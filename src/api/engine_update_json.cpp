#include "api/engine_update_json.h"

#include "engine_update/engine_version.h"

namespace quorvane {
namespace {

Json state_json(EngineUpdateStatus::State state) {
  using S = EngineUpdateStatus::State;
  switch (state) {
    case S::None: break;
    case S::Checking: return "checking";
    case S::Fetching: return "fetching";
    case S::Done: return "done";
    case S::Failed: return "failed";
    case S::Off: return "off";
  }
  return Json();
}

Json text_or_null(const std::string& text) { return text.empty() ? Json() : Json(text); }

}  // namespace

Json to_json(const EngineUpdateStatus& status) {
  return Json{{"state", state_json(status.state)},
              {"version", text_or_null(status.version)},
              {"error", text_or_null(status.error)}};
}

Json first_engine_json(const std::optional<FirstEngine::Standing>& first) {
  if (first && first->state == FirstEngine::State::Waiting) return "fetching";
  if (first && first->state == FirstEngine::State::Failed) return "failed";
  return Json();
}

bool engine_up_to_date(const EngineProfile& profile, std::chrono::sys_days today) {
  return profile.is_ready_for_youtube() && !engine_version_is_stale(profile.version, today);
}

}  // namespace quorvane
