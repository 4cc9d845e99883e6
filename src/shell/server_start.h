#pragma once
#include <memory>

#include "webserver/http/http_server.h"

namespace quorvane {

struct AppContext;

// Creates the download and support folders and binds the server to
// 127.0.0.1:`port` (0: the system picks), serving `context`. Ends start-up
// with a sentence on standard error when a folder or the port fails.
std::unique_ptr<http::HttpServer> start_server(AppContext& context, long long port);

}  // namespace quorvane
