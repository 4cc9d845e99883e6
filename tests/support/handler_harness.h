#pragma once
#include <string>

#include "support/raw_http.h"
#include "webserver/http/request_handler.h"

namespace quorvane::testing {

// Serves one raw request with `handler` over a socket pair, in this thread,
// and returns the parsed response. The client's side is closed for writing
// after the request, so a body cut short ends there.
HttpResponse serve_request(http::RequestHandler& handler, const std::string& request);

}  // namespace quorvane::testing
