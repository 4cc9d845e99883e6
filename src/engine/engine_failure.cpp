#include "engine/engine_failure.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "common/failure.h"
#include "common/sentences.h"
#include "engine/error_wording.h"

namespace quorvane {
namespace {

// An engine known to be too old for YouTube, or without the JavaScript
// runtime it needs there.
bool is_outdated(const EngineProfile& profile) {
  return !profile.version.empty() && (!profile.is_up_to_date() || !profile.js_runtime);
}

}  // namespace

void throw_if_engine_failed(const ChildResult& result, const EngineErrorText& errors,
                            const EngineProfile& profile) {
  if (result.stopped_by == ChildLimit::Time) {
    throw FailureError(sentences::NO_ANSWER_IN_TIME);
  }
  if (result.stopped_by == ChildLimit::Silence) {
    throw FailureError(sentences::STALLED);
  }
  if (result.signal != 0) {
    throw EngineError(errors.report("The downloader engine was stopped by signal " +
                                    std::to_string(result.signal) + "."));
  }
  if (result.exit_status == 0) return;
  EngineReport report = errors.report("The downloader engine failed with status " +
                                      std::to_string(result.exit_status) + ".");
  // The symptom is in the error itself: a warning that names an HTTP 403
  // does not make a private video an old engine's failure.
  if (is_outdated(profile) && is_old_engine_symptom(report.error)) {
    throw FailureError(sentences::ENGINE_OUT_OF_DATE);
  }
  throw EngineError(std::move(report));
}

}  // namespace quorvane
