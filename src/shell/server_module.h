#pragma once
#include "media/engine/runtime_components.h"

namespace quorvane {

inline constexpr const char* RUNTIME_MISSING_MESSAGE =
    "Quorvane's local runtime is not installed. Double-click start.command to set it up.";

// What every launcher runs first: the start-up check (without the engine or
// ffmpeg it prints RUNTIME_MISSING_MESSAGE on standard output and ends the
// process with status 1, before anything else happens), then the locations
// and the other process-wide values.
void load_server_module();

// The engine and ffmpeg that the start-up check found.
const RuntimeComponents& runtime_components();

}  // namespace quorvane
