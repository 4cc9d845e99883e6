#include "api/exchange.h"

#include <utility>

namespace quorvane {

int http_status(FailureKind kind) { return failure_kind_row(kind).http_status; }

Response failure_response(const Failure& failure) {
  Json body{{"error", failure.sentence}, {"code", std::string(failure_code(failure.kind))}};
  // Only where it is true: every other failure's body stays as it was.
  if (failure.sign_in_may_help) body["signIn"] = true;
  return Response{http_status(failure.kind), std::move(body)};
}

}  // namespace quorvane
