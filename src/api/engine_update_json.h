#pragma once
#include "common/json_text.h"
#include "engine_update/engine_updates.h"

namespace quorvane {

// {"state": "checking"|"fetching"|"done"|"failed"|null, "version": ..., "error": ...}:
// state null before any check of this run; version and error null when empty.
Json to_json(const EngineUpdateStatus& status);

}  // namespace quorvane
