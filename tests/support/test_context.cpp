#include "support/test_context.h"

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "support/handler_harness.h"
#include "webserver/quorvane_handler.h"

namespace quorvane::testing {
namespace {

namespace fs = std::filesystem;

Locations prepared_locations(const fs::path& root, bool packaged) {
  Locations where = compute_locations(packaged ? root / "share" / "quorvane" : root / "app", root / "home");
  fs::create_directories(where.WEB_ROOT);
  fs::create_directories(where.PROJECT_ROOT / "bin");
  std::ofstream(where.PROJECT_ROOT / "bin" / "ffmpeg") << "#!/bin/sh\n";
  fs::permissions(where.PROJECT_ROOT / "bin" / "ffmpeg", fs::perms::owner_all);
  return where;
}

}  // namespace

EngineResult write_fake_file(const DownloadSettings& settings) {
  const fs::path file = fs::path(settings.finished_folder) /
                        (settings.mode == MediaMode::Audio ? "Fake [FakeVideo01].mp3" : "Fake [FakeVideo01].mp4");
  std::ofstream(file) << "media";
  return EngineResult{.id = "FakeVideo01", .title = "Fake", .file = file.string()};
}

TestContext::TestContext() : TestContext(false) {}

TestContext::TestContext(bool packaged)
    : server(prepared_locations(temp.path(), packaged), engine,
             (packaged ? temp.path() / "share" / "quorvane" : temp.path() / "app") / "bin" / "ffmpeg", children) {}

HttpResponse TestContext::serve(const std::string& request) {
  QuorvaneHandler handler(server);
  return serve_request(handler, request);
}

JobRecord TestContext::wait_for_end(const std::string& job_id) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    const auto record = jobs.copy_job(job_id);
    if (!record) throw std::runtime_error("no job " + job_id);
    if (has_ended(record->status)) return *record;
    if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("job did not end: " + job_id);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace quorvane::testing
