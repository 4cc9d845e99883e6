/*
 * Turns a failure kind into the fixed text that clients compare. The views returned point at
 * string literals, so they stay valid for the whole run and nobody has to own them.
 */
#include "common/failure.h"

namespace quorvane {

std::string_view failure_code(FailureKind kind) {
  // There is no default label, so a compiler that warns about unhandled enumerators can point out
  // a kind added without a code.
  switch (kind) {
    case FailureKind::InvalidRequest: return "invalid-request";
    case FailureKind::InvalidLink: return "invalid-link";
    case FailureKind::Playlist: return "playlist";
    case FailureKind::Live: return "live";
    case FailureKind::InvalidChoice: return "invalid-choice";
    case FailureKind::MissingFile: return "missing-file";
    case FailureKind::InvalidFolder: return "invalid-folder";
    case FailureKind::NotFound: return "not-found";
    case FailureKind::AlreadyEnded: return "already-ended";
    case FailureKind::StillRunning: return "still-running";
    case FailureKind::Busy: return "busy";
    case FailureKind::QueueFull: return "queue-full";
    case FailureKind::Stopping: return "stopping";
    case FailureKind::RuntimeMissing: return "runtime-missing";
    case FailureKind::EngineOutdated: return "engine-outdated";
    case FailureKind::Network: return "network";
    case FailureKind::TimedOut: return "timed-out";
    case FailureKind::RateLimited: return "rate-limited";
    case FailureKind::Blocked: return "blocked";
    // The code is not always the enumerator's name in lower case, so it cannot be derived from the
    // name.
    case FailureKind::SolverFailed: return "solver";
    case FailureKind::SignInCheck: return "sign-in-check";
    case FailureKind::Restricted: return "restricted";
    case FailureKind::Unavailable: return "unavailable";
    case FailureKind::QualityGone: return "quality-gone";
    case FailureKind::Refused: return "refused";
    case FailureKind::Stalled: return "stalled";
    case FailureKind::NoDownload: return "no-download";
    case FailureKind::DiskFull: return "disk-full";
    case FailureKind::LocalFolder: return "local-folder";
    case FailureKind::Local: return "local";
    case FailureKind::Internal: return "internal";
  }
  // Reached only by a value outside the enumerators, such as an integer cast to FailureKind; it
  // then reads like Internal.
  return "internal";
}

}  // namespace quorvane
