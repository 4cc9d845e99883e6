#include "shell/server_start.h"

#include "shell/app_context.h"
#include "shell/startup_failure.h"
#include "webserver/quorvane_handler.h"

namespace quorvane {

std::unique_ptr<http::HttpServer> start_server(AppContext& context, long long port) {
  create_folder_or_fail(context.locations.DOWNLOAD_DIR);
  create_folder_or_fail(context.locations.SUPPORT_DIR);
  const ServerContext& routes = context.server;
  try {
    return std::make_unique<http::HttpServer>(
        "127.0.0.1", port, [&routes] { return std::make_unique<QuorvaneHandler>(routes); });
  } catch (const std::exception& error) {
    fail_to_start(error.what());
  }
}

}  // namespace quorvane
