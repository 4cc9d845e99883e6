#include "api/services.h"

namespace quorvane {

Services::Services(Locations where, Engine& engine_used, std::filesystem::path ffmpeg,
                   const ChildProcesses& children)
    : locations(std::move(where)),
      engine(engine_used),
      history(locations.HISTORY_FILE),
      settings(locations.SETTINGS_FILE),
      records(locations.CACHE_DIR / "records"),
      downloads(DownloadServices{.engine = engine,
                                 .jobs = jobs,
                                 .history = history,
                                 .names = names,
                                 .records = records,
                                 .folders = download_folders(locations),
                                 .ffmpeg = std::move(ffmpeg),
                                 .settings = &settings,
                                 .packaged = locations.PACKAGED},
                children) {}

}  // namespace quorvane
