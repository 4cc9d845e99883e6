#include "api/job_view_json.h"
#include "media/job_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>

#include "support/test_context.h"

namespace quorvane {
namespace {

// Holds letters as well as digits, so that its upper-case form is a different id in the look-up
// test.
const std::string ID = "0123456789abcdef0123456789abcdef";

// The job must be in the table, since the empty result of a missing one would be dereferenced.
std::string json_of(const JobTable& jobs, const std::string& id) { return to_json_text(to_json(*jobs.copy_job(id))); }

TEST(JobTable, ANewRecordReadsBackOverTheApi) {
  testing::TestContext context;
  // No percent is set, and that is written as a plain 0; one set to zero is written 0.0, as the
  // next test shows. The quarter second is exact in binary, so the time prints without stray
  // digits.
  context.jobs.enter_job(JobRecord{.id = ID, .created_at = 1765826104.25});
  const auto response = context.serve("GET /api/jobs/" + ID + " HTTP/1.0\r\nHost: localhost\r\n\r\n");
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, R"({"id": ")" + ID +
                               R"(", "status": "queued", "percent": 0, "detail": "Preparing download", )"
                               R"("createdAt": 1765826104.25})");
}

TEST(JobTable, UpdatesMergeInOrderAndPercentNeverGoesBack) {
  JobTable jobs;
  jobs.enter_job(JobRecord{.id = ID, .created_at = 1.5});
  jobs.update_job(ID, {.percent = 0});
  EXPECT_NE(json_of(jobs, ID).find(R"("percent": 0.0,)"), std::string::npos);
  jobs.update_job(ID, {.status = JobStatus::Downloading, .percent = 47, .detail = "2 KB/s"});
  // Fields are merged one by one: 30.5 is below 47 and is dropped, yet the status and detail of
  // the same update still apply.
  jobs.update_job(ID, {.status = JobStatus::Processing, .percent = 30.5, .detail = "Merging"});
  jobs.update_job(ID, {.percent = std::nan("")});  // a NaN never wins
  JobRecord record = *jobs.copy_job(ID);
  EXPECT_EQ(record.percent, 47.0);
  EXPECT_EQ(record.status, JobStatus::Processing);  // replaced even though the percent was lower
  EXPECT_EQ(record.detail, "Merging");
  // No code is given with the error, so the JSON shows "internal".
  jobs.update_job(ID, {.status = JobStatus::Error, .detail = "Download stopped", .error = "Sentence."});
  EXPECT_EQ(json_of(jobs, ID), R"({"id": ")" + ID +
                                   R"(", "status": "error", "percent": 47.0, "detail": "Download stopped", )"
                                   R"("createdAt": 1.5, "error": "Sentence.", "code": "internal"})");
  // An update leaves the fields it does not name alone, so the earlier detail and error stay in
  // the JSON although the status is now done.
  jobs.update_job(ID, {.status = JobStatus::Done, .percent = 100, .filename = "a [x].mp4"});
  EXPECT_EQ(json_of(jobs, ID), R"({"id": ")" + ID +
                                   R"(", "status": "done", "percent": 100.0, "detail": "Download stopped", )"
                                   R"("createdAt": 1.5, "filename": "a [x].mp4", "error": "Sentence.", "code": "internal"})");

  jobs.update_job("no-such-job", {.status = JobStatus::Done});  // no effect, no failure
  EXPECT_FALSE(jobs.copy_job("no-such-job"));
  EXPECT_EQ(jobs.size(), 1u);
}

TEST(JobTable, LookupMatchesTheLastSegmentExactly) {
  testing::TestContext context;
  context.jobs.enter_job(JobRecord{.id = ID, .created_at = 2.0});
  std::string upper = ID;
  for (char& c : upper) c = static_cast<char>(std::toupper(c));
  // A query is cut off and extra segments before the id are ignored, but the id itself must match
  // to the letter. A trailing slash leaves an empty last segment. %30 is an encoded "0", the id's
  // first character, so that case would be found if the path were decoded.
  const struct {
    std::string path;
    int status;
  } cases[] = {
      {"/api/jobs/" + ID, 200},
      {"/api/jobs/" + ID + "?poll=1", 200},
      {"/api/jobs/anything/" + ID, 200},
      {"/api/jobs/", 404},
      {"/api/jobs/" + upper, 404},
      {"/api/jobs/" + ID + "/", 404},
      {"/api/jobs/%30" + ID.substr(1), 404},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.path);
    const auto response = context.serve("GET " + test.path + " HTTP/1.0\r\nHost: localhost\r\n\r\n");
    EXPECT_EQ(response.status, test.status);
    if (test.status == 404) {
      EXPECT_EQ(response.body, R"({"error": "Download not found.", "code": "not-found"})");
    }
  }
}

// Writers move the status and detail together with a rising percent; readers
// must see whole updates only, with the percent never falling.
TEST(JobTable, ConcurrentUpdatesAreAtomicAndForwardOnly) {
  JobTable jobs;
  jobs.enter_job(JobRecord{.id = ID, .created_at = 3.0});
  std::atomic<bool> stop{false};
  std::vector<std::thread> writers;
  for (int w = 0; w < 4; ++w) {
    writers.emplace_back([&, w] {
      // A fixed seed for each writer repeats the same steps on every run; only the interleaving of
      // the threads varies.
      std::mt19937 random(static_cast<unsigned>(w));
      for (int i = 0; i < 3000; ++i) {
        // Runs from 0 to 999, so the percent runs from 0 to 99.9, the upper bound checked at the
        // end.
        const int step = static_cast<int>(random() % 1000);
        // The detail and filename get the same text, so a reader that finds them different has
        // seen parts of two updates.
        jobs.update_job(ID, {.status = JobStatus::Downloading,
                             .percent = step / 10.0,
                             .detail = "step " + std::to_string(step),
                             .filename = "step " + std::to_string(step)});
      }
    });
  }
  std::vector<std::thread> readers;
  std::atomic<int> problems{0};
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      // Each reader keeps its own last value, because the order of reads is only defined within
      // one thread.
      double last = 0;
      while (!stop) {
        const JobRecord record = *jobs.copy_job(ID);
        const double percent = record.percent.value_or(0);
        if (percent < last) ++problems;
        last = percent;
        if (record.filename && record.detail != *record.filename) ++problems;  // a mixture of two updates
      }
    });
  }
  // The writers must be joined before stop is set so that the readers watch to the end, and stop
  // must be set before the readers are joined, or their loops would never finish.
  for (auto& writer : writers) writer.join();
  stop = true;
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(problems.load(), 0);
  EXPECT_LE(*jobs.copy_job(ID)->percent, 99.9);
}

}  // namespace
}  // namespace quorvane
