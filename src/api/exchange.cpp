#include "api/exchange.h"

namespace quorvane {

int http_status(FailureKind kind) {
  switch (kind) {
    case FailureKind::InvalidRequest:
    case FailureKind::InvalidLink:
    case FailureKind::Playlist:
    case FailureKind::Live:
    case FailureKind::InvalidChoice:
    case FailureKind::MissingFile:
    case FailureKind::InvalidFolder: return 400;
    case FailureKind::NotFound: return 404;
    case FailureKind::AlreadyEnded:
    case FailureKind::StillRunning: return 409;
    case FailureKind::Internal: return 500;
    case FailureKind::QueueFull: return 503;
    default: return 502;
  }
}

Response failure_response(const Failure& failure) {
  return Response{http_status(failure.kind),
                  Json{{"error", failure.sentence}, {"code", std::string(failure_code(failure.kind))}}};
}

}  // namespace quorvane
