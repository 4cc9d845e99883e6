#pragma once
#include <functional>
#include <string>

#include "common/locations.h"
#include "engine/engine.h"
#include "processes/child_process.h"
#include "support/raw_http.h"
#include "support/temp_folder.h"
#include "webserver/server_context.h"

namespace quorvane::testing {

// An engine whose answers the test gives: a look-up returns `look_up_answer`
// (or throws what `look_up_failure` throws); a download runs `on_download`.
// A file in the download's finished folder, and the info record that reports it.
EngineResult write_fake_file(const DownloadSettings& settings);

struct FakeEngine : Engine {
  std::function<Json(const std::string& url)> on_look_up = [](const std::string&) { return Json::object(); };
  // By default a download writes a small file and reports it.
  std::function<std::optional<EngineResult>(const std::string& url, const DownloadSettings&, const Hooks&)> on_download =
      [](const std::string&, const DownloadSettings& settings, const Hooks&) { return write_fake_file(settings); };

  std::function<EngineProfile()> on_profile = [] { return EngineProfile{}; };
  int prepared = 0;  // engines readied ahead of a download

  void prepare_download() override { ++prepared; }
  Json look_up(const std::string& url, const LookupSettings&) override { return on_look_up(url); }
  EngineProfile profile() override { return on_profile(); }
  std::optional<EngineResult> download(const std::string& url, const DownloadSettings& settings,
                                       const Hooks& hooks) override {
    return on_download(url, settings, hooks);
  }
};

// A whole application over a temporary folder: the application folder
// `app` (with web/ and an executable bin/ffmpeg) and the home `home`, a fake
// engine, an empty job table and history, and a registry of children of its
// own. Downloads started here must have ended before it goes.
struct TestContext {
  TestContext();
  // `packaged`: the application folder is an installed PREFIX/share/quorvane.
  explicit TestContext(bool packaged);
  TestContext(const TestContext&) = delete;
  TestContext& operator=(const TestContext&) = delete;

  TempFolder temp;
  ChildProcesses children;
  FakeEngine engine;
  ServerContext server;
  Services& services = server.services;
  const Locations& locations = services.locations;
  const std::filesystem::path ffmpeg = locations.PROJECT_ROOT / "bin" / "ffmpeg";
  JobTable& jobs = services.jobs;
  HistoryStore& history = services.history;
  OutputNames& names = services.names;
  LookupRecords& records = services.records;
  Downloads& downloads = services.downloads;

  // Serves one raw request with a fresh QuorvaneHandler on this context.
  HttpResponse serve(const std::string& request);
  // The job's record once it has ended (waiting up to 60 s, for a loaded machine).
  JobRecord wait_for_end(const std::string& job_id) const;
};

}  // namespace quorvane::testing
