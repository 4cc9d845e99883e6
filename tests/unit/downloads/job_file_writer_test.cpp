// The job table tells status changes (never progress), and the writer keeps
// the job file in step with them, in order, from threads at once.
#include "downloads/job_file_writer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <thread>

#include "downloads/job_file.h"
#include "downloads/job_table.h"
#include "support/eventually.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::eventually;

std::string id_of(int n) {
  char id[33];
  std::snprintf(id, sizeof id, "%032x", n);
  return id;
}

JobRecord queued(int n) {
  return JobRecord{.id = id_of(n), .url = "https://youtu.be/dQw4w9WgXcQ", .quality = 720, .video_id = "dQw4w9WgXcQ"};
}

TEST(JobTableStatus, ToldForEachChangeOfStatusAndNeverForProgress) {
  auto now = JobTable::Clock::time_point{};
  JobTable jobs([&] { return now; });
  int told = 0;
  jobs.on_status_change([&] { ++told; });
  const struct {
    const char* name;
    std::function<void()> change;
    int tells;
  } cases[] = {
      {"entered", [&] { jobs.enter_job(queued(1)); }, 1},
      {"a detail", [&] { jobs.update_job(id_of(1), {.detail = "Preparing"}); }, 0},
      {"a place in line", [&] { jobs.set_places_in_line({id_of(1)}); }, 0},
      {"started", [&] { jobs.update_job(id_of(1), {.status = JobStatus::Downloading, .percent = 1}); }, 1},
      {"progress naming the same status",
       [&] { jobs.update_job(id_of(1), {.status = JobStatus::Downloading, .percent = 2, .downloaded_bytes = 9}); }, 0},
      {"an unknown id", [&] { jobs.update_job(id_of(9), {.status = JobStatus::Done}); }, 0},
      {"processing", [&] { jobs.update_job(id_of(1), {.status = JobStatus::Processing}); }, 1},
      {"ended", [&] { jobs.update_job(id_of(1), {.status = JobStatus::Done}); }, 1},
      {"removed", [&] { jobs.remove_job(id_of(1)); }, 1},
      {"a running one not removed", [&] { jobs.enter_job(queued(2)); jobs.remove_job(id_of(2)); }, 1},
      {"ended ones removed", [&] {
         jobs.update_job(id_of(2), {.status = JobStatus::Cancelled});
         jobs.remove_ended_jobs([](const JobRecord&) { return true; });
       }, 2},
      {"none removed", [&] { jobs.remove_ended_jobs([](const JobRecord&) { return true; }); }, 0},
      {"nothing has expired", [&] { jobs.forget_expired(); }, 0},
      {"an ended one expires", [&] {
         jobs.enter_job(interrupted_job(queued(3)));
         now += JobTable::ENDED_KEPT_FOR;
         jobs.forget_expired();
       }, 2},
  };
  for (const auto& c : cases) {
    told = 0;
    c.change();
    EXPECT_EQ(told, c.tells) << c.name;
  }
}

TEST(JobTableStatus, TheListenerRunsOutsideTheTablesLock) {
  JobTable jobs;
  std::size_t seen = 0;
  jobs.on_status_change([&] { seen = jobs.size(); });  // would deadlock under the lock
  jobs.enter_job(queued(1));
  EXPECT_EQ(seen, 1u);
}

struct WrittenTable {
  TempFolder folder;
  fs::path file = folder.path() / "support" / "jobs.json";
  JobTable jobs;
  JobFileWriter writer{jobs, file};
  WrittenTable() { jobs.on_status_change([this] { writer.changed(); }); }
  // The file says what the table keeps now.
  bool in_step() const { return testing::read_file(file) == job_file_text(jobs.copy_jobs()); }
};

TEST(JobFileWriter, WritesAtEachStatusChangeAndNotForProgress) {
  WrittenTable table;
  table.jobs.enter_job(queued(1));
  ASSERT_TRUE(eventually([&] { return table.in_step() && table.writer.files_written() == 1; }));
  EXPECT_TRUE(fs::exists(table.file));  // its folder made first
  for (int i = 0; i < 200; ++i) {
    table.jobs.update_job(id_of(1), {.status = JobStatus::Downloading, .percent = i / 4.0, .downloaded_bytes = i});
  }
  // Starting changes nothing the file holds: it is not written again.
  table.jobs.enter_job(queued(2));
  ASSERT_TRUE(eventually([&] { return table.in_step() && table.writer.files_written() == 2; }));
  table.jobs.update_job(id_of(1), {.status = JobStatus::Done});
  ASSERT_TRUE(eventually([&] { return table.in_step() && table.writer.files_written() == 3; }));
  EXPECT_EQ(load_job_file(table.file).jobs.size(), 1u);
  EXPECT_FALSE(fs::exists(table.file.parent_path() / "jobs.tmp"));
}

TEST(JobFileWriter, ManyThreadsChangingLeaveTheLastStateInTheFile) {
  WrittenTable table;
  constexpr int THREADS = 8, EACH = 40;
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < EACH; ++i) {
        const int n = t * EACH + i;
        table.jobs.enter_job(queued(n));
        table.jobs.update_job(id_of(n), {.status = JobStatus::Downloading});
        if (i % 3 != 0) table.jobs.update_job(id_of(n), {.status = JobStatus::Done});
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // However the writes and changes interleaved, the last one written is the last state.
  ASSERT_TRUE(eventually([&] { return table.in_step(); }));
  EXPECT_EQ(load_job_file(table.file).jobs.size(), static_cast<std::size_t>(THREADS * ((EACH + 2) / 3)));
}

TEST(JobFileWriter, TheLastWriteIsTheStateAtTheStopAndNothingFollowsIt) {
  TempFolder folder;
  const fs::path file = folder.path() / "jobs.json";
  JobTable jobs;
  std::optional<JobFileWriter> writer(std::in_place, jobs, file);
  jobs.on_status_change([&] { writer->changed(); });
  jobs.enter_job(queued(1));
  jobs.enter_job(queued(2));
  writer->write_last();  // at once, on this thread
  EXPECT_EQ(testing::read_file(file), job_file_text(jobs.copy_jobs()));
  // What stopping the engines does to the jobs is not what the next start should see.
  jobs.update_job(id_of(1), {.status = JobStatus::Error, .error_kind = FailureKind::Network});
  jobs.update_job(id_of(2), {.status = JobStatus::Cancelled});
  writer->write_last();
  writer.reset();  // whatever was pending has been dealt with
  EXPECT_EQ(load_job_file(file).jobs.size(), 2u);
}

TEST(JobFileWriter, AStopWithNoChangeAtAllWritesNothing) {
  TempFolder folder;
  const fs::path file = folder.path() / "support" / "jobs.json";
  JobTable jobs;
  jobs.enter_job(queued(1));  // as the start restores them: before the writer is told anything
  JobFileWriter writer(jobs, file);
  writer.write_last();
  EXPECT_FALSE(fs::exists(file.parent_path()));  // a bad command line makes no folder
  EXPECT_EQ(writer.files_written(), 0u);
}

TEST(JobFileWriter, WhatIsPendingIsWrittenBeforeItsThreadEnds) {
  TempFolder folder;
  const fs::path file = folder.path() / "jobs.json";
  JobTable jobs;
  std::optional<JobFileWriter> writer(std::in_place, jobs, file);
  jobs.on_status_change([&] { writer->changed(); });
  jobs.enter_job(queued(1));
  writer.reset();
  EXPECT_EQ(load_job_file(file).jobs.size(), 1u);
}

}  // namespace
}  // namespace quorvane
