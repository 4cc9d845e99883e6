#include "shell/app_context.h"

#include <cstdio>
#include <cstdlib>

#include "common/executable_search.h"
#include "downloads/download_worker.h"
#include "downloads/job_file.h"
#include "downloads/partial_sweep.h"
#include "engine_update/engine_updates.h"
#include "shell/executable_path.h"
#include "shell/process_exit.h"
#include "shell/startup_failure.h"

#ifndef QUORVANE_SOURCE_ROOT
#error "QUORVANE_SOURCE_ROOT must name the source folder"
#endif

namespace quorvane {

AppContext::AppContext(Locations where, RuntimeComponents found)
    : runtime(std::move(found)),
      // Learnt on a thread of its own: the first answer must not wait for it.
      engine(children, runtime.engine, probe_engine_in_background(runtime, children),
             download_folders(where).working),
      server(std::move(where), engine, runtime.ffmpeg, children) {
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
  // The first look-up then finds an engine that has loaded its modules already.
  engine.prepare_look_up();
}

AppContext& create_app_context() {
  const char* path_variable = std::getenv("PATH");
  Locations where = compute_locations(find_project_root(executable_path(), QUORVANE_SOURCE_ROOT), home_folder());
  auto components = find_runtime_components(
      where.PROJECT_ROOT / "bin",
      executable_search_folders(where.RUNTIME_DIR, path_variable ? path_variable : "", where.HOME));
  if (!components) {
    std::printf("%.*s\n", static_cast<int>(RUNTIME_MISSING_MESSAGE.size()), RUNTIME_MISSING_MESSAGE.data());
    std::fflush(stdout);  // said before a window waits for someone to read it
    show_startup_failure(std::string(RUNTIME_MISSING_MESSAGE));
    finish_process(1);
  }
  AppContext& context = *new AppContext(std::move(where), std::move(*components));
  end_at_exit(context.children);
  keep_jobs_at_exit(context.job_file);
  return context;
}

void start_engine_updates(AppContext& context) {
  const char* path_variable = std::getenv("PATH");
  context.services.engine_updates.start(EngineUpdates::Wiring{
      .children = &context.children,
      .runtime_folder = context.locations.RUNTIME_DIR,
      .engine_in_use = context.runtime.engine,
      .path_variable = path_variable ? path_variable : "",
      .channel = channel_from_environment(),
      .version_in_use = [&engine = context.engine] { return engine.profile().version; },
      .allowed = [&settings = context.services.settings] { return settings.current().engine_updates; },
      .installed =
          [&context](const std::filesystem::path& engine) {
            // Learnt before it is used, so that /api/engine never describes the old one.
            RuntimeComponents found = context.runtime;
            found.engine = engine;
            context.engine.use_engine(engine,
                                      ChildProcessEngine::known_profile(probe_engine(found, context.children)));
          },
  });
}

}  // namespace quorvane
