#include "engine_update/engine_update_command.h"

#include <cstdio>
#include <cstdlib>

#include "common/folder_move.h"
#include "common/locations.h"
#include "engine_update/engine_updater.h"
#include "processes/child_process.h"
#include "processes/executable_search.h"

namespace quorvane {

int run_engine_update_command() {
  const char* path = std::getenv("PATH");
  const std::string path_variable = path ? path : "";
  const std::filesystem::path home = home_folder();
  // Only the runtime folder is needed, and it does not depend on the project's.
  const Locations where = start_locations({});  // after the one-time move: the folders the app uses
  UpdateRequest request{.runtime_folder = where.RUNTIME_DIR,
                        .engine_in_use = find_executable("yt-dlp", executable_search_folders(where.RUNTIME_DIR,
                                                                                              path_variable, home)),
                        .when = UpdateWhen::BelowMinimum,
                        .path_variable = path_variable};
  ChildProcesses children;
  const UpdateOutcome outcome = update_engine(request, channel_from_environment(), children);
  if (!outcome.sentence.empty()) std::printf("%s\n", outcome.sentence.c_str());
  std::fflush(stdout);
  return 0;
}

}  // namespace quorvane
