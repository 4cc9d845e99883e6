#pragma once
#include <filesystem>
#include <functional>

#include "api/job_list_text.h"
#include "common/locations.h"
#include "downloads/downloads.h"
#include "downloads/job_table.h"
#include "downloads/output_names.h"
#include "engine/engine.h"
#include "engine_update/engine_updates.h"
#include "history/history_store.h"
#include "lookup/lookup_records.h"
#include "lookup/lookup_turns.h"
#include "lookup/playlist_cards.h"
#include "processes/child_process.h"
#include "settings/settings_file.h"
#include "sign_in/browser_profiles.h"

namespace quorvane {

// What the routes work with: every service of one run, built here and only
// here (the application, the tests and the benchmarks alike), around the
// engine they are given; downloads start nothing once `children` stop. Alive until the process ends when the application
// builds it: connection and download threads may use it to the last.
struct Services {
  Services(Locations where, Engine& engine, std::filesystem::path ffmpeg, const ChildProcesses& children);
  Services(const Services&) = delete;
  Services& operator=(const Services&) = delete;

  const Locations locations;
  Engine& engine;
  JobTable jobs;
  JobListText job_list{jobs};
  HistoryStore history;
  SettingsStore settings;
  OutputNames names;
  LookupRecords records;
  LookupTurns lookups;
  PlaylistCards playlists;
  Downloads downloads;
  EngineUpdates engine_updates;  // idle until the launcher starts it
  // Where the browsers whose sign-in the engine can use are looked for.
  BrowserPlaces browser_places{.home = locations.HOME, .system = this_browser_system()};
  // Told after the sign-in in the settings has changed; set, if at all,
  // before the first request.
  std::function<void()> sign_in_changed{};
};

}  // namespace quorvane
