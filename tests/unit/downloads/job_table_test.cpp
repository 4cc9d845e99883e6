#include "api/job_list_text.h"
#include "api/job_view_json.h"
#include "downloads/job_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>

#include "support/test_context.h"

namespace quorvane {
namespace {

const std::string ID = "0123456789abcdef0123456789abcdef";

std::string json_of(const JobTable& jobs, const std::string& id) { return to_json_text(to_json(*jobs.copy_job(id))); }

TEST(JobTable, ANewRecordReadsBackOverTheApi) {
  testing::TestContext context;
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
  jobs.update_job(ID, {.status = JobStatus::Processing, .percent = 30.5, .detail = "Merging"});
  jobs.update_job(ID, {.percent = std::nan("")});  // a NaN never wins
  JobRecord record = *jobs.copy_job(ID);
  EXPECT_EQ(record.percent, 47.0);
  EXPECT_EQ(record.status, JobStatus::Processing);  // replaced even though the percent was lower
  EXPECT_EQ(record.detail, "Merging");
  jobs.update_job(ID, {.status = JobStatus::Error, .detail = "Download stopped", .error = "Sentence."});
  EXPECT_EQ(json_of(jobs, ID), R"({"id": ")" + ID +
                                   R"(", "status": "error", "percent": 47.0, "detail": "Download stopped", )"
                                   R"("createdAt": 1.5, "error": "Sentence.", "code": "internal"})");
  jobs.update_job(ID, {.status = JobStatus::Done, .percent = 100, .filename = "a [x].mp4"});
  EXPECT_EQ(json_of(jobs, ID), R"({"id": ")" + ID +
                                   R"(", "status": "done", "percent": 100.0, "detail": "Download stopped", )"
                                   R"("createdAt": 1.5, "filename": "a [x].mp4", "error": "Sentence.", "code": "internal"})");

  // A total stays until replaced or said to be unknown again.
  jobs.update_job(ID, {.downloaded_bytes = 145'000, .total_bytes = 145'000});
  jobs.update_job(ID, {.downloaded_bytes = 150'000});
  EXPECT_EQ(jobs.copy_job(ID)->total_bytes, 145'000);
  jobs.update_job(ID, {.downloaded_bytes = 151'000, .total_unknown = true});
  EXPECT_FALSE(jobs.copy_job(ID)->total_bytes);
  EXPECT_EQ(jobs.copy_job(ID)->downloaded_bytes, 151'000);

  jobs.update_job("no-such-job", {.status = JobStatus::Done});  // no effect, no failure
  EXPECT_FALSE(jobs.copy_job("no-such-job"));
  EXPECT_EQ(jobs.size(), 1u);
}

TEST(JobTable, LookupMatchesTheLastSegmentExactly) {
  testing::TestContext context;
  context.jobs.enter_job(JobRecord{.id = ID, .created_at = 2.0});
  std::string upper = ID;
  for (char& c : upper) c = static_cast<char>(std::toupper(c));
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
      std::mt19937 random(static_cast<unsigned>(w));
      for (int i = 0; i < 3000; ++i) {
        const int step = static_cast<int>(random() % 1000);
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
  for (auto& writer : writers) writer.join();
  stop = true;
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(problems.load(), 0);
  EXPECT_LE(*jobs.copy_job(ID)->percent, 99.9);
}

// A clock the test moves by hand.
struct ManualClock {
  JobTable::Clock::time_point now{};
  std::function<JobTable::Clock::time_point()> reader() {
    return [this] { return now; };
  }
};

std::string job_id(int n) { return "job" + std::to_string(n); }

TEST(JobTable, EndedJobsLeaveAnHourAfterEndingAndOnlyTheLastTwoHundredStay) {
  using namespace std::chrono_literals;
  const struct {
    const char* name;
    int ended;                  // jobs that end, `apart` from each other
    std::chrono::minutes apart;
    std::chrono::minutes then;  // after the last one ended, when one more change comes
    std::size_t kept;           // of the ended ones
  } cases[] = {
      {"a few, just ended", 3, 1min, 0min, 3},
      {"a few, 59 minutes on", 3, 1min, 57min, 3},  // the first ended 59 minutes ago
      {"a few, an hour on", 3, 1min, 58min, 2},     // the first ended 60 minutes ago
      {"a few, long after", 3, 1min, 600min, 0},
      {"too many", 250, 0min, 0min, JobTable::MAX_ENDED},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    ManualClock clock;
    JobTable jobs(clock.reader());
    jobs.enter_job(JobRecord{.id = "waiting"});  // however old, never leaves while it has not ended
    for (int n = 0; n < test.ended; ++n) {
      jobs.enter_job(JobRecord{.id = job_id(n)});
      jobs.update_job(job_id(n), {.status = n % 3 == 0 ? JobStatus::Done
                                            : n % 3 == 1 ? JobStatus::Error
                                                         : JobStatus::Cancelled});
      jobs.update_job(job_id(n), {.detail = "changed after its end"});  // no second end
      clock.now += test.apart;
    }
    clock.now += test.then - test.apart;
    jobs.update_job("waiting", {.detail = "still waiting"});
    EXPECT_EQ(jobs.size(), test.kept + 1);
    EXPECT_TRUE(jobs.copy_job("waiting"));
    // The ones that ended last stay.
    for (int n = test.ended - static_cast<int>(test.kept); n < test.ended; ++n) EXPECT_TRUE(jobs.copy_job(job_id(n))) << n;
    const auto list = jobs.copy_jobs();
    EXPECT_EQ(list.size(), test.kept + 1);
    EXPECT_EQ(list.back().id, "waiting");
  }
}

// With nothing changing, the ended jobs still leave once asked after an hour.
TEST(JobTable, AnIdleTableForgetsItsOldEndedJobsWhenAsked) {
  using namespace std::chrono_literals;
  ManualClock clock;
  JobTable jobs(clock.reader());
  jobs.enter_job(JobRecord{.id = "ended", .status = JobStatus::Done});
  jobs.enter_job(JobRecord{.id = "waiting"});
  const auto revision = jobs.revision();
  clock.now += 59min;
  jobs.forget_expired();
  EXPECT_EQ(jobs.revision(), revision);  // nothing went: the same list
  clock.now += 1min;
  jobs.forget_expired();
  EXPECT_GT(jobs.revision(), revision);
  EXPECT_FALSE(jobs.copy_job("ended"));
  EXPECT_TRUE(jobs.copy_job("waiting"));
}

TEST(JobList, OneTextPerChangeOfTheTableSharedByEveryReader) {
  JobTable jobs;
  JobListText list(jobs);
  EXPECT_EQ(*list.current(), to_json_text(Json{{"items", Json::array()}, {"saved", 0}}));
  jobs.enter_job(JobRecord{.id = ID, .created_at = 4.0, .url = "https://youtu.be/abcdefghijk", .mode = MediaMode::Video,
                           .quality = 720, .title = "A title"});
  const auto first = list.current();
  EXPECT_EQ(list.current(), first);  // the same text, not a copy
  EXPECT_EQ(*first, R"({"items": [{"id": ")" + ID +
                        R"(", "status": "queued", "percent": 0, "detail": "Preparing download", "createdAt": 4.0, )"
                        R"("url": "https://youtu.be/abcdefghijk", "mode": "video", "quality": 720, "title": "A title", )"
                        R"("downloadedBytes": null, "totalBytes": null, "channel": "", "thumbnail": "", "placeInLine": null}], )"
                        R"("saved": 0})");

  jobs.update_job(ID, {.status = JobStatus::Downloading, .percent = 12.5});
  const std::string before = *first;
  // Readers arriving together after a change share one new text.
  std::vector<std::shared_ptr<const std::string>> seen(8);
  std::vector<std::thread> readers;
  for (auto& text : seen) readers.emplace_back([&] { text = list.current(); });
  for (auto& reader : readers) reader.join();
  for (const auto& text : seen) EXPECT_EQ(text, seen.front());
  EXPECT_NE(seen.front(), first);
  EXPECT_NE(seen.front()->find(R"("status": "downloading", "percent": 12.5)"), std::string::npos);
  EXPECT_EQ(*first, before);  // an answer still being sent keeps what it had

  // Jobs written before and after a change read as if all were written afresh.
  jobs.enter_job(JobRecord{.id = "second", .created_at = 5.0, .title = "Second"});
  jobs.update_job(ID, {.status = JobStatus::Done, .percent = 100, .filename = "A title [abcdefghijk].mp4"});
  Json items = Json::array();
  for (const JobRecord& job : jobs.copy_jobs()) items.push_back(to_list_json(job));
  EXPECT_EQ(*list.current(), to_json_text(Json{{"items", std::move(items)}, {"saved", 1}}));
}

// The list counts the jobs saved in this run, so that a page that missed a
// quick download's whole life (started, saved and cleared between two of its
// looks) still learns that the history grew: once per job that becomes done,
// never for other ends, and never taken back when a saved job leaves.
TEST(JobList, CountsEverySavedJobIncludingThoseThatLeftTheList) {
  using namespace std::chrono_literals;
  ManualClock clock;
  JobTable jobs(clock.reader());
  JobListText list(jobs);
  const struct {
    const char* step;
    std::function<void()> act;
    unsigned long long saved;
  } steps[] = {
      {"entered", [&] { jobs.enter_job(JobRecord{.id = "a"}); }, 0},
      {"running", [&] { jobs.update_job("a", {.status = JobStatus::Downloading, .percent = 40}); }, 0},
      {"saved", [&] { jobs.update_job("a", {.status = JobStatus::Done, .percent = 100}); }, 1},
      {"done named again", [&] { jobs.update_job("a", {.status = JobStatus::Done, .detail = "Saved"}); }, 1},
      {"failed", [&] {
         jobs.enter_job(JobRecord{.id = "b"});
         jobs.update_job("b", {.status = JobStatus::Error, .error = "x", .error_kind = FailureKind::Network});
       }, 1},
      {"cancelled", [&] {
         jobs.enter_job(JobRecord{.id = "c"});
         jobs.update_job("c", {.status = JobStatus::Cancelled});
       }, 1},
      {"entered done", [&] { jobs.enter_job(JobRecord{.id = "d", .status = JobStatus::Done}); }, 2},
      {"a saved job removed", [&] { EXPECT_EQ(jobs.remove_job("a"), JobTable::RemoveOutcome::Removed); }, 2},
      {"every ended job cleared", [&] { EXPECT_EQ(jobs.remove_ended_jobs([](const JobRecord&) { return true; }), 3u); }, 2},
      {"one more saved", [&] {
         jobs.enter_job(JobRecord{.id = "e"});
         jobs.update_job("e", {.status = JobStatus::Done});
       }, 3},
      {"aged out", [&] {
         clock.now += JobTable::ENDED_KEPT_FOR + 1min;
         jobs.forget_expired();
         EXPECT_EQ(jobs.size(), 0u);
       }, 3},
  };
  EXPECT_TRUE(list.current()->ends_with(R"(], "saved": 0})")) << *list.current();
  for (const auto& test : steps) {
    SCOPED_TRACE(test.step);
    test.act();
    EXPECT_EQ(jobs.snapshot().saved, test.saved);
    const Json sent = Json::parse(*list.current());
    EXPECT_EQ(sent["saved"], test.saved);
    EXPECT_EQ(sent.size(), 2u);  // items, then saved
  }
}

// The mark that a sign-in may get past a failure goes with its error: kept
// through other changes, replaced with the error, sent only where true, and
// the job list written again when only it changes.
TEST(JobList, ASignInMarkGoesWithItsErrorAndIsSentOnlyWhereTrue) {
  JobTable jobs;
  JobListText list(jobs);
  jobs.enter_job(JobRecord{.id = ID, .created_at = 1.5, .url = "https://youtu.be/abcdefghijk"});
  const std::string sentence = "YouTube shows that video only to signed-in adults, so Quorvane cannot save it.";
  const std::string failed = R"({"id": ")" + ID +
                             R"(", "status": "error", "percent": 0, "detail": "Download stopped", "createdAt": 1.5, )"
                             R"("error": ")" +
                             sentence + R"(", "code": "restricted")";
  const auto in_list = [&](const std::string& item) {
    return list.current()->find(item + R"(, "url": "https://youtu.be/abcdefghijk")") != std::string::npos;
  };

  jobs.update_job(ID, {.status = JobStatus::Error,
                       .detail = "Download stopped",
                       .error = sentence,
                       .error_kind = FailureKind::Restricted,
                       .sign_in_may_help = true});
  EXPECT_TRUE(jobs.copy_job(ID)->sign_in_may_help);
  EXPECT_EQ(json_of(jobs, ID), failed + R"(, "signIn": true})");
  EXPECT_TRUE(in_list(failed + R"(, "signIn": true)")) << *list.current();

  jobs.update_job(ID, {.detail = "Download stopped"});  // no error given: the mark stays
  EXPECT_EQ(json_of(jobs, ID), failed + R"(, "signIn": true})");

  // The same error again without the mark: only the mark changed, and the list says so.
  jobs.update_job(ID, {.error = sentence, .error_kind = FailureKind::Restricted});
  EXPECT_FALSE(jobs.copy_job(ID)->sign_in_may_help);
  EXPECT_EQ(json_of(jobs, ID), failed + "}");
  EXPECT_TRUE(in_list(failed)) << *list.current();
  EXPECT_EQ(list.current()->find("signIn"), std::string::npos);
}

}  // namespace
}  // namespace quorvane
