// For bench/poll.sh: the real request handler on a port, with one job whose
// record another thread updates thousands of times a second, as a download does.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "downloads/job_table.h"
#include "downloads/progress.h"
#include "engine/child_process_engine.h"
#include "webserver/http/http_server.h"
#include "webserver/quorvane_handler.h"

int main(int argc, char* argv[]) {
  using namespace quorvane;
  if (argc != 3) {
    std::fprintf(stderr, "usage: poll_server PORT JOB_ID\n");
    return 2;
  }
  const std::string job_id = argv[2];
  // Never destroyed: connection threads use them until the process ends.
  auto* children = new ChildProcesses();
  auto* engine = new ChildProcessEngine(*children, "/bin/false");  // never run here
  auto* context =
      new ServerContext(compute_locations("/nonexistent", "/nonexistent"), *engine, "/bin/false", *children);
  JobTable* jobs = &context->services.jobs;
  jobs->enter_job(JobRecord{.id = job_id});
  std::thread([job_id, jobs] {
    long updates = 0;
    auto report = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    for (long i = 0;; ++i) {
      DownloadProgress progress(MediaMode::Video);
      const ProgressEvent event{.status = "downloading",
                                .downloaded_bytes = static_cast<double>(i % 100),
                                .total_bytes = 100.0};
      const double percent = progress.downloading(event, static_cast<double>(i) / 1e4);
      const std::string detail = progress_detail(1048576.0 + static_cast<double>(i), static_cast<double>(i % 60));
      jobs->update_job(job_id, {.status = JobStatus::Downloading, .percent = percent, .detail = detail});
      ++updates;
      std::this_thread::sleep_for(std::chrono::microseconds(100));
      if (std::chrono::steady_clock::now() >= report) {
        std::fprintf(stderr, "updates per second: %ld\n", updates);
        updates = 0;
        report += std::chrono::seconds(1);
      }
    }
  }).detach();
  http::HttpServer server("127.0.0.1", std::atoll(argv[1]),
                          [context] { return std::make_unique<QuorvaneHandler>(*context); });
  server.serve_forever();
}
