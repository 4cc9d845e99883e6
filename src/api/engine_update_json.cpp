#include "api/engine_update_json.h"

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

}  // namespace quorvane
