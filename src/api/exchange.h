#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "common/failure.h"
#include "common/json_text.h"

namespace quorvane {

// A request as a route sees it: checked for its Host, Origin and type, and
// its JSON body read, by the handler.
struct Request {
  std::string_view target;  // as sent
  std::string_view path;    // the target's path
  Json body;                // the body's object for routes that read one; null otherwise
};

// A route's answer: a status and a JSON value, sent as one line; or, when
// `text` is set, that value's text already written, which answers share.
struct Response {
  int status = 200;
  Json body;
  std::shared_ptr<const std::string> text{};
};

// The HTTP status a failure of `kind` is answered with: its row's in
// common/failure_kinds.h.
int http_status(FailureKind kind);

// {"error": sentence, "code": kind's code} with the kind's status, and
// "signIn": true after them for a failure a sign-in may get past.
Response failure_response(const Failure& failure);

}  // namespace quorvane
