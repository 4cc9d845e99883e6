#include "api/exchange.h"

namespace quorvane {

int http_status(FailureKind kind) { return failure_kind_row(kind).http_status; }

Response failure_response(const Failure& failure) {
  return Response{http_status(failure.kind),
                  Json{{"error", failure.sentence}, {"code", std::string(failure_code(failure.kind))}}};
}

}  // namespace quorvane
