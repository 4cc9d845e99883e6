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

// "firstEngine": "fetching" while look-ups wait for Quorvane's own first
// engine, "failed" when it could not be had (the update's error says why),
// null once an engine is in use or when none is awaited.
Json first_engine_json(const std::optional<FirstEngine::Standing>& first);

// What "upToDate" says: the engine can keep up with YouTube (see
// EngineProfile::is_ready_for_youtube) and its release is less than
// ENGINE_MAX_AGE old on `today`, as the engine itself judges its age.
bool engine_up_to_date(const EngineProfile& profile, std::chrono::sys_days today);

}  // namespace quorvane
