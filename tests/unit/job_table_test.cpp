#include "media/job_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include "support/handler_harness.h"
#include "webserver/quorvane_handler.h"

namespace quorvane {
namespace {

// Each test uses ids of its own: the table is process-wide and never shrinks.
std::string fresh_id() {
  static std::atomic<int> counter{0};
  char id[33];
  std::snprintf(id, sizeof id, "%032x", 0xabc000 + counter++);
  return id;
}

testing::HttpResponse lookup(const std::string& path) {
  QuorvaneHandler handler;
  return testing::serve_request(handler, "GET " + path + " HTTP/1.0\r\nHost: localhost\r\n\r\n");
}

TEST(JobTable, ANewRecordReadsBackOverTheApi) {
  const std::string id = fresh_id();
  enter_job(new_job_record(id, 1765826104.25));
  const auto response = lookup("/api/jobs/" + id);
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, R"({"id": ")" + id +
                               R"(", "status": "queued", "percent": 0, "detail": "Preparing download", )"
                               R"("createdAt": 1765826104.25})");
}

TEST(JobTable, UpdatesMergeInOrderAndPercentNeverGoesBack) {
  const std::string id = fresh_id();
  enter_job(new_job_record(id, 1.5));
  update_job(id, {{"percent", 0}});
  EXPECT_EQ(to_json_text((*copy_job(id))["percent"]), "0.0");
  update_job(id, {{"status", "downloading"}, {"percent", 47}, {"detail", "2 KB/s"}});
  update_job(id, {{"status", "processing"}, {"percent", 30.5}, {"detail", "Merging"}});
  Json record = *copy_job(id);
  EXPECT_EQ(to_json_text(record["percent"]), "47.0");
  EXPECT_EQ(record["status"], "processing");  // replaced even though the percent was lower
  EXPECT_EQ(record["detail"], "Merging");
  update_job(id, {{"status", "error"}, {"detail", "Download stopped"}, {"error", "Sentence."}});
  EXPECT_EQ(to_json_text(*copy_job(id)),
            R"({"id": ")" + id +
                R"(", "status": "error", "percent": 47.0, "detail": "Download stopped", )"
                R"("createdAt": 1.5, "error": "Sentence."})");

  update_job("no-such-job", {{"status", "done"}});  // no effect, no failure
  EXPECT_FALSE(copy_job("no-such-job"));
}

TEST(JobTable, LookupMatchesTheLastSegmentExactly) {
  const std::string id = fresh_id();
  enter_job(new_job_record(id, 2.0));
  std::string upper = id;
  for (char& c : upper) c = static_cast<char>(std::toupper(c));
  const struct {
    std::string path;
    int status;
  } cases[] = {
      {"/api/jobs/" + id, 200},
      {"/api/jobs/" + id + "?poll=1", 200},
      {"/api/jobs/anything/" + id, 200},
      {"/api/jobs/", 404},
      {"/api/jobs/" + upper, 404},
      {"/api/jobs/" + id + "/", 404},
      {"/api/jobs/%61" + id.substr(1), 404},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.path);
    const auto response = lookup(test.path);
    EXPECT_EQ(response.status, test.status);
    if (test.status == 404) {
      EXPECT_EQ(response.body, R"({"error": "Download not found."})");
    }
  }
}

// Writers move the status and detail together with a rising percent; readers
// must see whole updates only, with the percent never falling.
TEST(JobTable, ConcurrentUpdatesAreAtomicAndForwardOnly) {
  const std::string id = fresh_id();
  enter_job(new_job_record(id, 3.0));
  std::atomic<bool> stop{false};
  std::vector<std::thread> writers;
  for (int w = 0; w < 4; ++w) {
    writers.emplace_back([&, w] {
      std::mt19937 random(static_cast<unsigned>(w));
      for (int i = 0; i < 3000; ++i) {
        const int step = static_cast<int>(random() % 1000);
        update_job(id, {{"status", "downloading"},
                        {"percent", step / 10.0},
                        {"detail", "step " + std::to_string(step)},
                        {"filename", "step " + std::to_string(step)}});
      }
    });
  }
  std::vector<std::thread> readers;
  std::atomic<int> problems{0};
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      double last = 0;
      while (!stop) {
        const Json record = *copy_job(id);
        const double percent = record["percent"].get<double>();
        if (percent < last) ++problems;
        last = percent;
        if (record.contains("detail") && record.contains("filename") &&
            record["detail"] != record["filename"]) {
          ++problems;  // a mixture of two updates
        }
      }
    });
  }
  for (auto& writer : writers) writer.join();
  stop = true;
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(problems.load(), 0);
  EXPECT_LE((*copy_job(id))["percent"].get<double>(), 99.9);
}

}  // namespace
}  // namespace quorvane
