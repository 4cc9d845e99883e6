#pragma once
#include "common/locations.h"
#include "common/sentences.h"
#include "downloads/job_file_writer.h"
#include "engine/child_process_engine.h"
#include "engine/runtime_components.h"
#include "engine_update/awaited_engine.h"
#include "engine_update/first_engine.h"
#include "processes/child_process.h"
#include "webserver/server_context.h"

namespace quorvane {

inline constexpr std::string_view RUNTIME_MISSING_MESSAGE = sentences::RUNTIME_MISSING;

// Everything one run of the application works with. Built once by the
// launcher and never destroyed: detached connection and download threads may
// use it until the process ends.
struct AppContext {
  // `start` says whether the engine found is used as it is (the source
  // tree), judged first, or missing: a packaged copy fetches its own then.
  AppContext(Locations where, RuntimeComponents found, FirstEngine::Start start = FirstEngine::Start::Ready);
  AppContext(const AppContext&) = delete;
  AppContext& operator=(const AppContext&) = delete;

  // The engine and ffmpeg found at start; without an engine, the path
  // Quorvane's own will have in its runtime folder.
  const RuntimeComponents runtime;
  const FirstEngine::Start start;
  ChildProcesses children;  // every engine run (ffmpeg runs within), ended by finish_process
  ChildProcessEngine engine;
  FirstEngine first_engine{start};  // what look-ups and downloads wait for
  AwaitedEngine awaited_engine{engine, first_engine};  // the engine the services use
  ServerContext server;  // every service, as the routes see them
  const Locations& locations = server.services.locations;
  Services& services = server.services;
  // Keeps the jobs waiting or running across a stop; the last run's are
  // listed again at start, as interrupted, before anything runs.
  JobFileWriter job_file{server.services.jobs, server.services.locations.JOBS_FILE};
};

// What every launcher runs first: the start-up check (without the engine or
// ffmpeg it prints RUNTIME_MISSING_MESSAGE on standard output, shows it in
// the start-up failure view if one is set, and ends the process with status
// 1, before anything else happens), then the locations
// and the application's context, whose children finish_process ends and
// whose job file it writes last. A packaged copy needs only ffmpeg (else it
// ends the same way with PACKAGED_FFMPEG_MISSING): without a usable engine
// its look-ups and downloads wait for the one its updates fetch, and
// turning updates off then ends it with PACKAGED_ENGINE_OFF.
AppContext& create_app_context();

// Keeps Quorvane's own engine current from now on, in the background, unless
// the settings turn that off: a check now, one a day, and one when the page
// asks. A new engine is used from the next run on, with its profile learnt
// again first.
void start_engine_updates(AppContext& context);

}  // namespace quorvane
