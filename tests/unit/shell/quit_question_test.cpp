#include "shell/quit_question.h"

#include <gtest/gtest.h>

#include "downloads/job_table.h"

namespace quorvane {
namespace {

TEST(QuitQuestion, AsksOnlyWhileSomethingWouldBeStoppedAndCountsIt) {
  const struct {
    std::size_t unfinished;
    std::string message;  // "" when the window closes without asking
  } cases[] = {
      {0, ""},
      {1, "1 download is still running. Quit and stop it?"},
      {2, "2 downloads are still running. Quit and stop them?"},
      {11, "11 downloads are still running. Quit and stop them?"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.unfinished);
    const auto question = quit_question(test.unfinished);
    EXPECT_EQ(question ? question->message : "", test.message);
    if (question) {
      EXPECT_EQ(question->quit, "Quit");
      EXPECT_EQ(question->keep, "Keep downloading");
    }
  }
}

// Queued, downloading and processing jobs would all be lost; ended ones not.
TEST(QuitQuestion, CountsTheJobsThatHaveNotEnded) {
  JobTable jobs;
  EXPECT_EQ(unfinished_downloads(jobs), 0u);
  const JobStatus statuses[] = {JobStatus::Queued,  JobStatus::Downloading, JobStatus::Processing,
                                JobStatus::Done,    JobStatus::Error,       JobStatus::Cancelled,
                                JobStatus::Downloading};
  int n = 0;
  for (const JobStatus status : statuses) {
    const std::string id = "job" + std::to_string(n++);
    jobs.enter_job(JobRecord{.id = id});
    jobs.update_job(id, JobChange{.status = status});
  }
  EXPECT_EQ(unfinished_downloads(jobs), 4u);
  jobs.update_job("job1", JobChange{.status = JobStatus::Done});
  EXPECT_EQ(unfinished_downloads(jobs), 3u);
}

}  // namespace
}  // namespace quorvane
