#pragma once
#include <filesystem>

#include "api/services.h"
#include "webserver/static_file_cache.h"

namespace quorvane {

// What the server answers from: the API's services and the front-end's
// files. Built once, the same way by the application, the tests and the
// benchmarks.
struct ServerContext {
  ServerContext(Locations where, Engine& engine, std::filesystem::path ffmpeg, const ChildProcesses& children)
      : services(std::move(where), engine, std::move(ffmpeg), children), static_files(services.locations.WEB_ROOT) {}

  Services services;
  StaticFileCache static_files;
};

}  // namespace quorvane
