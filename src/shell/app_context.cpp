#include "shell/app_context.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "common/folder_move.h"
#include "downloads/download_worker.h"
#include "downloads/job_file.h"
#include "downloads/partial_sweep.h"
#include "engine/engine_profile.h"
#include "engine_update/deno_fetch.h"
#include "engine_update/engine_updates.h"
#include "engine_update/engine_version.h"
#include "engine_update/runtime_engine.h"
#include "processes/executable_search.h"
#include "shell/executable_path.h"
#include "shell/process_exit.h"
#include "shell/startup_failure.h"

#ifndef QUORVANE_SOURCE_ROOT
#error "QUORVANE_SOURCE_ROOT must name the source folder"
#endif

namespace quorvane {
namespace {

// What every context gets once built.
AppContext& finish_app_context(AppContext& context) {
  end_at_exit(context.children);
  keep_jobs_at_exit(context.job_file);
  return context;
}

}  // namespace

AppContext::AppContext(Locations where, RuntimeComponents found, FirstEngine::Start start)
    : runtime(std::move(found)),
      start(start),
      // Learnt on a thread of its own: the first answer must not wait for it.
      // An engine still to be fetched is learnt once it is in place.
      engine(children, runtime.engine,
             start == FirstEngine::Start::NoEngine ? ChildProcessEngine::known_profile({})
                                                   : probe_engine_in_background(runtime, children),
             download_folders(where).working),
      server(std::move(where), awaited_engine, runtime.ffmpeg, children) {
  // The last run's waiting and running jobs come back under their ids, to be
  // retried; of the partial files, only theirs can still be continued.
  std::vector<std::string> continued;
  for (const JobRecord& job : restore_interrupted_jobs(locations.JOBS_FILE, services.jobs)) {
    continued.push_back(job.video_id);
  }
  sweep_partial_files(download_folders(locations).partial, continued);
  services.jobs.on_status_change([this] { job_file.changed(); });
  // The engine follows the settings file: a choice made in another
  // Quorvane sharing it counts from the next command line.
  if (const char* config_home = std::getenv("XDG_CONFIG_HOME"); config_home && *config_home) {
    services.browser_places.config_home = config_home;
  }
  engine.follow_sign_in([&settings = services.settings] {
    const std::optional<SignInChoice> choice = settings.current().sign_in;
    return choice ? cookies_from_browser(*choice) : std::string();
  });
  services.sign_in_changed = [this] { engine.sign_in_changed(); };
  // The first look-up then finds an engine that has loaded its modules
  // already; one still to be fetched is made ready once it is in place.
  if (start != FirstEngine::Start::NoEngine) engine.prepare_look_up();
}

namespace {

[[noreturn]] void end_at_start(std::string_view sentence) {
  std::printf("%.*s\n", static_cast<int>(sentence.size()), sentence.data());
  std::fflush(stdout);  // said before a window waits for someone to read it
  show_startup_failure(std::string(sentence));
  finish_process(1);
}

}  // namespace

AppContext& create_app_context() {
  const char* path_variable = std::getenv("PATH");
  Locations where = start_locations(find_project_root(executable_path(), QUORVANE_SOURCE_ROOT));
  std::vector<std::string> folders =
      executable_search_folders(where.RUNTIME_DIR, path_variable ? path_variable : "", where.HOME);
  // The app bundle carries an engine (Resources/engine/yt-dlp): after the
  // runtime folder, whose updates are newer, before anything on PATH.
  if (where.PACKAGED) folders.insert(folders.begin() + 1, (where.PROJECT_ROOT / "engine").string());
  // The source tree has start.command to set up what is missing; a
  // packaged copy has nobody to point at, and fetches its own engine.
  if (!where.PACKAGED) {
    auto components = find_runtime_components(where.PROJECT_ROOT / "bin", folders);
    if (!components) end_at_start(RUNTIME_MISSING_MESSAGE);
    return finish_app_context(*new AppContext(std::move(where), std::move(*components)));
  }
  auto components = find_runtime_components_but_engine(where.PROJECT_ROOT / "bin", folders);
  if (!components) end_at_start(sentences::PACKAGED_FFMPEG_MISSING);
  FirstEngine::Start start = FirstEngine::Start::Judge;
  if (components->engine.empty()) {
    components->engine = runtime_engine_path(where.RUNTIME_DIR);
    start = FirstEngine::Start::NoEngine;
  }
  AppContext& context = *new AppContext(std::move(where), std::move(*components), start);
  context.services.engine_updates.tell(context.first_engine);
  if (start == FirstEngine::Start::NoEngine) {
    context.services.engine_updates.when_turned_off([] { end_at_start(sentences::PACKAGED_ENGINE_OFF); });
  } else {
    // An engine that does not answer its version, or is older than the
    // minimum, is as good as none: look-ups wait for Quorvane's own.
    std::thread([&context] {
      context.first_engine.judged(engine_version_at_least(context.engine.profile().version, MINIMUM_ENGINE_VERSION));
    }).detach();
  }
  return finish_app_context(context);
}

namespace {

// What the engine at `engine` runs with now: a deno fetched into the runtime
// folder during this run comes first, as the search at the next start finds it.
RuntimeComponents components_now(const AppContext& context, const std::filesystem::path& engine) {
  RuntimeComponents found = context.runtime;
  found.engine = engine;
  const std::filesystem::path fetched = context.locations.RUNTIME_DIR / "deno";
  if (::access(fetched.c_str(), X_OK) == 0) found.deno = fetched;
  return found;
}

// An installed copy has nobody to run the set-up that fetches deno: without
// a JavaScript runtime new enough, it fetches deno itself, and the engine
// uses it from then on, its profile learnt again first. "" when nothing failed.
std::string add_js_runtime(AppContext& context) {
  if (context.engine.profile().js_runtime) return "";
  DenoOutcome added;
  try {
    added = add_deno(context.locations.RUNTIME_DIR, deno_source_from_environment(), context.children);
  } catch (const std::filesystem::filesystem_error&) {
    return std::string(sentences::DENO_NOT_PLACED) + std::string(sentences::DENO_FEWER);
  }
  if (!added.added) return added.sentence;
  // Quorvane's own engine comes first in the search, as at the next start.
  const std::filesystem::path own = runtime_engine_path(context.locations.RUNTIME_DIR);
  const RuntimeComponents found =
      components_now(context, ::access(own.c_str(), X_OK) == 0 ? own : context.runtime.engine);
  context.engine.use_engine(found.engine, ChildProcessEngine::known_profile(probe_engine(found, context.children)));
  return "";
}

}  // namespace

void start_engine_updates(AppContext& context) {
  const char* path_variable = std::getenv("PATH");
  const bool no_engine = context.start == FirstEngine::Start::NoEngine;
  context.services.engine_updates.start(EngineUpdates::Wiring{
      .children = &context.children,
      .runtime_folder = context.locations.RUNTIME_DIR,
      .engine_in_use = no_engine ? std::nullopt : std::optional(context.runtime.engine),
      .path_variable = path_variable ? path_variable : "",
      .channel = channel_from_environment(),
      .version_in_use = [&engine = context.engine] { return engine.profile().version; },
      .allowed = [&settings = context.services.settings] { return settings.current().engine_updates; },
      .installed =
          [&context, no_engine](const std::filesystem::path& engine) {
            // Learnt before it is used, so that /api/engine never describes the old one.
            const RuntimeComponents found = components_now(context, engine);
            context.engine.use_engine(engine,
                                      ChildProcessEngine::known_profile(probe_engine(found, context.children)));
            // The first engine of all: nothing was started ahead of it yet.
            if (no_engine) context.engine.prepare_look_up();
          },
      // The source tree's set-up fetches deno itself.
      .complete_engine = context.locations.PACKAGED
                             ? std::function<std::string()>([&context] { return add_js_runtime(context); })
                             : nullptr,
  });
}

}  // namespace quorvane
