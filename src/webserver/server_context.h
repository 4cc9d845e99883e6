#pragma once
#include "common/locations.h"

namespace quorvane {

class Downloads;
class Engine;
class HistoryStore;
class JobTable;
class LookupRecords;
class StaticFileCache;

// What the routes work with, built once by the launcher and alive until the
// process ends (connection threads may outlive the server loop).
struct ServerContext {
  const Locations& locations;
  Engine& engine;
  JobTable& jobs;
  HistoryStore& history;
  Downloads& downloads;
  LookupRecords& records;
  StaticFileCache& static_files;
};

}  // namespace quorvane
