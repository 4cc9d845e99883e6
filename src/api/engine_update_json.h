#pragma once
#include <chrono>

#include "common/json_text.h"
#include "engine/engine_profile.h"
#include "engine_update/engine_updates.h"

namespace quorvane {

// {"state": "checking"|"fetching"|"done"|"failed"|"off"|null, "version": ..., "error": ...}:
// state null before any check of this run, "off" while updates are turned
// off; version and error null when empty.
Json to_json(const EngineUpdateStatus& status);

// What "upToDate" says: the engine can keep up with YouTube (see
// EngineProfile::is_ready_for_youtube) and its release is less than
// ENGINE_MAX_AGE old on `today`, as the engine itself judges its age.
bool engine_up_to_date(const EngineProfile& profile, std::chrono::sys_days today);

}  // namespace quorvane
