#pragma once
#include "engine/engine_error_text.h"
#include "engine/engine_profile.h"
#include "processes/child_process.h"

namespace quorvane {

// How an engine run that ended as `result`, with `errors` read from its
// standard error, fails: nothing when it exited with status 0;
// FailureError at its time limit or its silence limit, and
// sentences::ENGINE_OUT_OF_DATE when an engine known to be too old for
// YouTube (or without its JavaScript runtime) shows a symptom of it;
// otherwise EngineError carrying the engine's own text, which
// engine_failure words. Pure but for the throw.
void throw_if_engine_failed(const ChildResult& result, const EngineErrorText& errors,
                            const EngineProfile& profile);

}  // namespace quorvane
