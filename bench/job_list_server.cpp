// For bench/job_list.sh: the real request handler on a port, with a job table
// of 100 jobs whose titles are as long as metadata may be, one of them
// updated CHANGES times a second as a running download is. Before serving it
// prints what writing the list costs, per change and when nothing changed.
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "api/job_list_text.h"
#include "downloads/job_table.h"
#include "engine/child_process_engine.h"
#include "webserver/http/http_server.h"
#include "webserver/quorvane_handler.h"

namespace {

using namespace quorvane;
using Clock = std::chrono::steady_clock;

constexpr int JOBS = 100;

void fill(JobTable& jobs) {
  std::string title;
  for (int i = 0; i < 500; ++i) title += "\xF0\x9F\x8E\xAC";  // 500 code points of 4 bytes
  for (int n = 0; n < JOBS; ++n) {
    char id[33];
    std::snprintf(id, sizeof id, "%032d", n);
    jobs.enter_job(JobRecord{.id = id, .created_at = 1765826104.25 + n, .url = "https://youtu.be/BenchVideo1",
                             .mode = MediaMode::Video, .quality = 1080, .title = title});
    if (n < 3) jobs.update_job(id, {.status = JobStatus::Downloading, .percent = 10.0 + n, .detail = "Downloading"});
  }
}

double thread_cpu_microseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

// Wall and CPU microseconds per call of `work`, over `rounds` calls: on a
// shared machine the wall time also counts the time others ran.
struct Cost {
  double wall, cpu;
};
template <typename Work>
Cost microseconds_each(int rounds, Work work) {
  const auto began = Clock::now();
  const double cpu_began = thread_cpu_microseconds();
  for (int i = 0; i < rounds; ++i) work(i);
  return {std::chrono::duration<double, std::micro>(Clock::now() - began).count() / rounds,
          (thread_cpu_microseconds() - cpu_began) / rounds};
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: job_list_server PORT CHANGES_PER_SECOND\n");
    return 2;
  }
  const int changes = std::atoi(argv[2]);
  // Never destroyed: connection threads use them until the process ends.
  auto* children = new ChildProcesses();
  auto* engine = new ChildProcessEngine(*children, "/bin/false");  // never run here
  auto* context =
      new ServerContext(compute_locations("/nonexistent", "/nonexistent"), *engine, "/bin/false", *children);
  JobTable& jobs = context->services.jobs;
  fill(jobs);
  const std::string busy(32, '0');

  JobListText& list = context->services.job_list;
  const std::size_t bytes = list.current()->size();
  const Cost unchanged = microseconds_each(100000, [&](int) { return list.current(); });
  const Cost changed = microseconds_each(2000, [&](int i) {
    jobs.update_job(busy, {.percent = 10.0 + i % 90});
    return list.current();
  });
  std::printf("list of %d jobs: %zu bytes\n", JOBS, bytes);
  std::printf("list text, nothing changed: %8.3f us wall %8.3f us cpu\n", unchanged.wall, unchanged.cpu);
  std::printf("list text, after a change:  %8.1f us wall %8.1f us cpu\n", changed.wall, changed.cpu);
  std::fflush(stdout);

  if (changes > 0) {
    std::thread([&jobs, busy, changes] {
      for (long i = 0;; ++i) {
        jobs.update_job(busy, {.percent = static_cast<double>(i % 100)});
        std::this_thread::sleep_for(std::chrono::microseconds(1000000 / changes));
      }
    }).detach();
  }
  http::HttpServer server("127.0.0.1", std::atoll(argv[1]),
                          [context] { return std::make_unique<QuorvaneHandler>(*context); });
  server.serve_forever();
}
