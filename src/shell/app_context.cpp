#include "shell/app_context.h"

#include <cstdio>
#include <cstdlib>

#include "shell/executable_path.h"
#include "shell/process_exit.h"

#ifndef QUORVANE_SOURCE_ROOT
#error "QUORVANE_SOURCE_ROOT must name the source folder"
#endif

namespace quorvane {

AppContext::AppContext(Locations where, RuntimeComponents found)
    : locations(std::move(where)),
      runtime(std::move(found)),
      engine(runtime.engine),
      history(locations.HISTORY_FILE),
      downloads(DownloadServices{.engine = engine,
                                 .jobs = jobs,
                                 .history = history,
                                 .folders = download_folders(locations),
                                 .ffmpeg = runtime.ffmpeg}),
      server{locations, engine, jobs, history, downloads} {}

AppContext& create_app_context() {
  const char* path_variable = std::getenv("PATH");
  const auto project_root = find_project_root(executable_path(), QUORVANE_SOURCE_ROOT);
  auto components = find_runtime_components(project_root / "bin", path_variable ? path_variable : "");
  if (!components) {
    std::printf("%s\n", RUNTIME_MISSING_MESSAGE);
    finish_process(1);
  }
  return *new AppContext(compute_locations(project_root, home_folder()), std::move(*components));
}

}  // namespace quorvane
