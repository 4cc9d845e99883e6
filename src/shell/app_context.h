#pragma once
#include "common/child_process.h"
#include "common/locations.h"
#include "history/history_store.h"
#include "media/downloads.h"
#include "media/engine/child_process_engine.h"
#include "media/engine/runtime_components.h"
#include "media/job_table.h"
#include "media/lookup_records.h"
#include "webserver/server_context.h"
#include "webserver/static_file_cache.h"

namespace quorvane {

inline constexpr const char* RUNTIME_MISSING_MESSAGE =
    "Quorvane's local runtime is not installed. Double-click start.command to set it up.";

// Everything one run of the application works with. Built once by the
// launcher and never destroyed: detached connection and download threads may
// use it until the process ends.
struct AppContext {
  AppContext(Locations where, RuntimeComponents found);
  AppContext(const AppContext&) = delete;
  AppContext& operator=(const AppContext&) = delete;

  const Locations locations;
  const RuntimeComponents runtime;  // the engine and ffmpeg found at start
  ChildProcesses children;  // every engine run (ffmpeg runs within), ended by finish_process
  ChildProcessEngine engine;
  JobTable jobs;
  HistoryStore history;
  OutputNames names;
  LookupRecords records{locations.CACHE_DIR / "records"};
  Downloads downloads;
  StaticFileCache static_files{locations.WEB_ROOT};
  const ServerContext server;  // the above, as the routes see them
};

// What every launcher runs first: the start-up check (without the engine or
// ffmpeg it prints RUNTIME_MISSING_MESSAGE on standard output and ends the
// process with status 1, before anything else happens), then the locations
// and the application's context, whose children finish_process ends.
AppContext& create_app_context();

}  // namespace quorvane
