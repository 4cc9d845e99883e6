#include "shell/server_start.h"

#include <algorithm>

#include "common/descriptors.h"
#include "shell/app_context.h"
#include "shell/startup_failure.h"
#include "webserver/quorvane_handler.h"

namespace quorvane {
namespace {

// Connections served at once: well below the descriptor limit, so that files,
// pipes and engines always find descriptors, and at most 1,024 threads.
std::size_t connection_cap(unsigned long descriptor_limit) {
  const unsigned long spare = descriptor_limit > 128 ? (descriptor_limit - 128) / 2 : 0;
  return std::clamp<unsigned long>(spare, 8, 1024);
}

}  // namespace

std::unique_ptr<http::HttpServer> start_server(AppContext& context, long long port) {
  create_folder_or_fail(context.locations.DOWNLOAD_DIR);
  create_folder_or_fail(context.locations.SUPPORT_DIR);
  const std::size_t max_connections = connection_cap(raise_open_file_limit());
  ServerContext& routes = context.server;
  try {
    return std::make_unique<http::HttpServer>(
        "127.0.0.1", port, [&routes] { return std::make_unique<QuorvaneHandler>(routes); },
        std::chrono::seconds(30), max_connections);
  } catch (const std::exception& error) {
    fail_to_start(error.what());
  }
}

}  // namespace quorvane
