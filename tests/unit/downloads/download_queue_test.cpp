#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>

#include "api/job_view_json.h"
#include "downloads/downloads.h"
#include "downloads/job_table.h"
#include "support/test_context.h"

namespace quorvane {
namespace {

// An engine whose downloads wait until released or cancelled, recording the
// order in which they began.
struct GateEngine {
  std::mutex lock;
  std::condition_variable changed;
  bool open = false;
  std::vector<std::string> begun;  // links, in order

  void attach(testing::FakeEngine& engine) {
    engine.on_download = [this](const std::string& url, const DownloadSettings& settings, const Engine::Hooks& hooks) {
      {
        std::unique_lock<std::mutex> hold(lock);
        begun.push_back(url);
        changed.notify_all();
        hooks.progress_hook({.status = "downloading", .downloaded_bytes = 30, .total_bytes = 100});
        while (!open) {
          if (hooks.cancelled != nullptr && hooks.cancelled->load()) throw DownloadCancelled();
          changed.wait_for(hold, std::chrono::milliseconds(5));
        }
      }
      return std::optional<EngineResult>(testing::write_fake_file(settings));
    };
  }
  void wait_for_begun(std::size_t count) {
    std::unique_lock<std::mutex> hold(lock);
    ASSERT_TRUE(changed.wait_for(hold, std::chrono::seconds(10), [&] { return begun.size() >= count; }));
  }
  void release() {
    const std::lock_guard<std::mutex> hold(lock);
    open = true;
    changed.notify_all();
  }
};

DownloadRequest request(const std::string& video_id) {
  return DownloadRequest{"https://youtu.be/" + video_id, video_id, MediaMode::Video, 360,
                         {video_id, "Title " + video_id, "Channel " + video_id, "https://i.ytimg.com/vi/" + video_id + "/hq.jpg"}};
}

TEST(DownloadQueue, RunsAtMostTheLimitAndStartsTheOthersInOrder) {
  testing::TestContext context;
  GateEngine gate;
  gate.attach(context.engine);
  context.downloads.set_max_running(2);
  std::vector<std::string> jobs;
  for (const char* id : {"Queued00001", "Queued00002", "Queued00003", "Queued00004"}) {
    jobs.push_back(context.downloads.start_download(request(id)));
  }
  gate.wait_for_begun(2);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(gate.begun.size(), 2u);
  for (int i : {2, 3}) {
    const JobRecord waiting = *context.jobs.copy_job(jobs[i]);
    EXPECT_EQ(waiting.status, JobStatus::Queued);
    EXPECT_EQ(waiting.detail, "Waiting for another download to finish");
  }
  gate.release();
  for (const std::string& job : jobs) EXPECT_EQ(context.wait_for_end(job).status, JobStatus::Done);
  EXPECT_EQ(gate.begun.size(), 4u);

  // One at a time: strictly in the order asked for.
  context.downloads.set_max_running(1);
  gate.begun.clear();
  jobs.clear();
  for (const char* id : {"Ordered0001", "Ordered0002", "Ordered0003"}) {
    jobs.push_back(context.downloads.start_download(request(id)));
  }
  for (const std::string& job : jobs) EXPECT_EQ(context.wait_for_end(job).status, JobStatus::Done);
  EXPECT_EQ(gate.begun, (std::vector<std::string>{"https://www.youtube.com/watch?v=Ordered0001",
                                                  "https://www.youtube.com/watch?v=Ordered0002",
                                                  "https://www.youtube.com/watch?v=Ordered0003"}));
}

TEST(DownloadQueue, CancelsWaitingAndRunningJobsAndRefusesEndedOrUnknownOnes) {
  testing::TestContext context;
  GateEngine gate;
  gate.attach(context.engine);
  context.downloads.set_max_running(1);
  const std::string running = context.downloads.start_download(request("Running0001"));
  const std::string waiting = context.downloads.start_download(request("Waiting0001"));
  gate.wait_for_begun(1);

  EXPECT_EQ(context.downloads.cancel_download(waiting), Downloads::CancelOutcome::Cancelled);
  const JobRecord never_started = *context.jobs.copy_job(waiting);
  EXPECT_EQ(never_started.status, JobStatus::Cancelled);
  EXPECT_EQ(never_started.detail, "Download cancelled");

  EXPECT_EQ(context.downloads.cancel_download(running), Downloads::CancelOutcome::Cancelled);
  const JobRecord stopped = context.wait_for_end(running);
  EXPECT_EQ(to_json_text(to_json(stopped)),
            R"({"id": ")" + running + R"(", "status": "cancelled", "percent": 21.0, "detail": "Download cancelled", "createdAt": )" +
                to_json_text(Json(stopped.created_at)) + "}");
  EXPECT_EQ(gate.begun.size(), 1u);  // the waiting one never began
  EXPECT_EQ(to_json(context.history.read_history()), Json::array());

  EXPECT_EQ(context.downloads.cancel_download(running), Downloads::CancelOutcome::AlreadyEnded);
  EXPECT_EQ(context.downloads.cancel_download(waiting), Downloads::CancelOutcome::AlreadyEnded);
  EXPECT_EQ(context.downloads.cancel_download("0123456789abcdef0123456789abcdef"), Downloads::CancelOutcome::NotFound);

  // The queue goes on after a cancel: the next download runs.
  gate.release();
  EXPECT_EQ(context.wait_for_end(context.downloads.start_download(request("Another0001"))).status, JobStatus::Done);
}

std::string post(const std::string& target, const std::string& headers = "Content-Type: application/json\r\n") {
  return "POST " + target + " HTTP/1.0\r\nHost: localhost\r\n" + headers + "Content-Length: 0\r\n\r\n";
}

TEST(JobRoutes, ListTheJobsNewestFirstAndCancelThroughTheApi) {
  testing::TestContext context;
  GateEngine gate;
  gate.attach(context.engine);
  context.downloads.set_max_running(1);
  const std::string first = context.downloads.start_download(request("FirstVideo1"));
  const std::string second = context.downloads.start_download(request("SecondVide1"));
  gate.wait_for_begun(1);

  const Json list = Json::parse(context.serve("GET /api/jobs HTTP/1.0\r\nHost: localhost\r\n\r\n").body);
  ASSERT_EQ(list["items"].size(), 2u);
  EXPECT_EQ(list["items"][0]["id"], second);
  std::vector<std::string> keys;
  for (const auto& [key, value] : list["items"][0].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "status", "percent", "detail", "createdAt", "url", "mode", "quality", "title",
                                            "downloadedBytes", "totalBytes", "channel", "thumbnail", "placeInLine"}));
  EXPECT_EQ(list["items"][0]["url"], "https://youtu.be/SecondVide1");
  EXPECT_EQ(list["items"][0]["mode"], "video");
  EXPECT_EQ(list["items"][0]["quality"], 360);
  EXPECT_EQ(list["items"][0]["title"], "Title SecondVide1");
  EXPECT_EQ(list["items"][0]["downloadedBytes"], nullptr);  // waiting
  EXPECT_EQ(list["items"][0]["channel"], "Channel SecondVide1");
  EXPECT_EQ(list["items"][0]["thumbnail"], "https://i.ytimg.com/vi/SecondVide1/hq.jpg");
  EXPECT_EQ(list["items"][0]["placeInLine"], 1);
  EXPECT_EQ(list["items"][1]["placeInLine"], nullptr);  // running
  EXPECT_EQ(list["items"][1]["id"], first);
  EXPECT_EQ(list["items"][1]["downloadedBytes"], 30);
  EXPECT_EQ(list["items"][1]["totalBytes"], 100);
  // The single record keeps its own form.
  const Json one = Json::parse(context.serve("GET /api/jobs/" + first + " HTTP/1.0\r\nHost: localhost\r\n\r\n").body);
  EXPECT_FALSE(one.contains("url"));

  const struct {
    std::string request;
    int status;
    std::string body;
  } cases[] = {
      {post("/api/jobs/" + second + "/cancel", "Content-Type: text/plain\r\n"), 403, ""},
      {post("/api/jobs/" + second + "/cancel", "Content-Type: application/json\r\nOrigin: https://evil.example\r\n"), 403, ""},
      {post("/api/jobs/" + second + "/cancel"), 200, R"({"ok": true})"},
      {post("/api/jobs/" + second + "/cancel"), 409, R"({"error": "That download has already finished.", "code": "already-ended"})"},
      {post("/api/jobs/" + first + "/cancel", ""), 200, R"({"ok": true})"},
      {post("/api/jobs/nope/cancel"), 404, R"({"error": "Download not found.", "code": "not-found"})"},
      {post("/api/jobs//cancel"), 404, R"({"error": "Not found.", "code": "not-found"})"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.request);
    const auto response = context.serve(test.request);
    EXPECT_EQ(response.status, test.status);
    if (!test.body.empty()) {
      EXPECT_EQ(response.body, test.body);
    }
  }
  EXPECT_EQ(context.wait_for_end(first).status, JobStatus::Cancelled);
}

TEST(DownloadQueue, TheSameVideoModeAndQualityIsOneJobWhileItWaitsOrRuns) {
  testing::TestContext context;
  GateEngine gate;
  gate.attach(context.engine);
  context.downloads.set_max_running(1);
  const std::string running = context.downloads.start_download(request("Running0001"));
  const std::string waiting = context.downloads.start_download(request("Waiting0001"));
  gate.wait_for_begun(1);

  const auto with = [](std::string video_id, MediaMode mode, long long quality) {
    DownloadRequest asked = request(video_id);
    asked.mode = mode;
    asked.quality = quality;
    asked.metadata.title = "Another title";  // what the page knew does not make it another download
    return asked;
  };
  DownloadRequest other_link_form = request("Running0001");
  other_link_form.link = "https://www.youtube.com/watch?v=Running0001";
  const struct {
    const char* name;
    DownloadRequest asked;
    std::string job;  // the job that answers; "" for a new one
  } cases[] = {
      {"the one running", with("Running0001", MediaMode::Video, 360), running},
      {"the one running, by another link", other_link_form, running},
      {"the one waiting", with("Waiting0001", MediaMode::Video, 360), waiting},
      {"another quality", with("Running0001", MediaMode::Video, 720), ""},
      {"another mode", with("Waiting0001", MediaMode::Audio, 192), ""},
      {"another video", with("Another0001", MediaMode::Video, 360), ""},
  };
  std::set<std::string> jobs = {running, waiting};
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    const std::string job = context.downloads.start_download(test.asked);
    if (test.job.empty()) {
      EXPECT_TRUE(jobs.insert(job).second) << "a new job";
    } else {
      EXPECT_EQ(job, test.job);
    }
  }
  EXPECT_EQ(context.jobs.size(), jobs.size());

  // Once cancelled, or ended, a job answers no new request; the new job
  // takes the place of the cancelled one in the table.
  EXPECT_EQ(context.downloads.cancel_download(waiting), Downloads::CancelOutcome::Cancelled);
  const std::string again = context.downloads.start_download(request("Waiting0001"));
  EXPECT_TRUE(jobs.insert(again).second);
  EXPECT_FALSE(context.jobs.copy_job(waiting));
  jobs.erase(waiting);
  gate.release();
  for (const std::string& job : jobs) context.wait_for_end(job);
  EXPECT_EQ(gate.begun.size(), jobs.size());  // each job ran its engine once; the cancelled one never began
  // A finished one stays beside its new run: it is a file saved.
  EXPECT_TRUE(jobs.insert(context.downloads.start_download(request("Running0001"))).second);
  for (const std::string& job : jobs) context.wait_for_end(job);
}

TEST(DownloadQueue, RefusesADownloadOnceAHundredWait) {
  testing::TestContext context;
  GateEngine gate;
  gate.attach(context.engine);
  context.downloads.set_max_running(1);
  std::vector<std::string> jobs;
  for (std::size_t n = 0; n <= MAX_WAITING_DOWNLOADS; ++n) {
    char video_id[12];
    std::snprintf(video_id, sizeof video_id, "Queue%06zu", n);
    jobs.push_back(context.downloads.start_download(request(video_id)));
  }
  gate.wait_for_begun(1);
  const std::string body = R"({"url": "https://youtu.be/OneTooMany1", "mode": "video", "quality": 360})";
  const auto refused = context.serve("POST /api/download HTTP/1.0\r\nHost: localhost\r\nContent-Type: application/json\r\n"
                                     "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  EXPECT_EQ(refused.status, 503);
  EXPECT_EQ(refused.body,
            R"({"error": "Quorvane already has 100 downloads waiting. Let some finish first.", "code": "queue-full"})");
  EXPECT_EQ(context.jobs.size(), jobs.size());  // the refused one left no job
  // One of those waiting, asked for again, is still that one.
  EXPECT_EQ(context.downloads.start_download(request("Queue000100")), jobs.back());

  // Room again once one has gone.
  EXPECT_EQ(context.downloads.cancel_download(jobs.back()), Downloads::CancelOutcome::Cancelled);
  jobs.push_back(context.downloads.start_download(request("OneTooMany1")));
  for (const std::string& job : jobs) context.downloads.cancel_download(job);
  gate.release();
  for (const std::string& job : jobs) context.wait_for_end(job);
}

TEST(JobRoutes, RemovedAndClearedJobsLeaveTheListAndWaitingOnesKnowTheirPlace) {
  testing::TestContext context;
  GateEngine gate;
  gate.attach(context.engine);
  context.downloads.set_max_running(1);
  const std::string running = context.downloads.start_download(request("Running0001"));
  gate.wait_for_begun(1);
  std::vector<std::string> waiting;
  for (const char* id : {"Waiting0001", "Waiting0002", "Waiting0003"}) {
    waiting.push_back(context.downloads.start_download(request(id)));
  }
  const auto places = [&] {
    std::vector<Json> found;
    for (const std::string& job : waiting) {
      const auto record = context.jobs.copy_job(job);
      found.push_back(record && record->place_in_line ? Json(*record->place_in_line) : Json());
    }
    return found;
  };
  EXPECT_EQ(places(), (std::vector<Json>{1, 2, 3}));
  ASSERT_EQ(context.downloads.cancel_download(waiting[0]), Downloads::CancelOutcome::Cancelled);
  EXPECT_EQ(places(), (std::vector<Json>{nullptr, 1, 2}));

  const struct {
    std::string request;
    int status;
    std::string body;
  } cases[] = {
      {post("/api/jobs/" + running + "/remove"), 409,
       R"({"error": "That download has not ended yet. Cancel it first.", "code": "still-running"})"},
      {post("/api/jobs/" + waiting[1] + "/remove"), 409, ""},
      {post("/api/jobs/" + waiting[0] + "/remove", "Content-Type: text/plain\r\n"), 403, ""},
      {post("/api/jobs/" + waiting[0] + "/remove"), 200, R"({"ok": true})"},
      {post("/api/jobs/" + waiting[0] + "/remove"), 404, R"({"error": "Download not found.", "code": "not-found"})"},
      {post("/api/jobs/clear-finished"), 200, R"({"removed": 0})"},  // the others run or wait
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.request);
    const auto response = context.serve(test.request);
    EXPECT_EQ(response.status, test.status);
    if (!test.body.empty()) {
      EXPECT_EQ(response.body, test.body);
    }
  }
  const auto listed = [&] {
    std::set<std::string> ids;
    const Json list = Json::parse(context.serve("GET /api/jobs HTTP/1.0\r\nHost: localhost\r\n\r\n").body);
    for (const Json& item : list["items"]) ids.insert(item["id"].get<std::string>());
    return ids;
  };
  EXPECT_EQ(listed(), (std::set<std::string>{running, waiting[1], waiting[2]}));

  // Everything that ended goes at once.
  ASSERT_EQ(context.downloads.cancel_download(waiting[2]), Downloads::CancelOutcome::Cancelled);
  gate.release();
  context.wait_for_end(running);
  context.wait_for_end(waiting[1]);
  const auto cleared = context.serve(post("/api/jobs/clear-finished"));
  EXPECT_EQ(cleared.body, R"({"removed": 3})");
  EXPECT_EQ(listed(), std::set<std::string>{});
}

}  // namespace
}  // namespace quorvane
