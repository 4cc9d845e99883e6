// The download queue and cancel through the real binary and Debian's engine
// on slowed local media: how many engines run, what a cancel leaves, and a
// retry that continues the partial file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "common/locations.h"
#include "support/download_client.h"
#include "support/eventually.h"
#include "support/local_media.h"
#include "support/raw_http.h"
#include "support/server_process.h"
#include "support/temp_folder.h"

namespace quorvane::testing {
namespace {

namespace fs = std::filesystem;

// Engine processes that the server `server_pid` started and that fetch from
// `media` (a child the engine forks shows the same command line until it runs
// its own program: it is not counted).
int engines_fetching(const LocalMedia& media, pid_t server_pid) {
  const std::string address = media.url("");
  std::map<pid_t, pid_t> parents;
  for (const auto& [pid, stat] : process_files("stat")) {
    const std::size_t end = stat.rfind(')');  // the name may hold spaces
    if (end == std::string::npos) continue;
    std::istringstream fields(stat.substr(end + 2));
    std::string state;
    pid_t parent = 0;
    fields >> state >> parent;
    parents[pid] = parent;
  }
  int count = 0;
  for (const auto& [pid, command] : process_files("cmdline")) {
    count += parents[pid] == server_pid && command.find("yt-dlp") != std::string::npos &&
             command.find(address) != std::string::npos;
  }
  return count;
}

Json job(int port, const std::string& job_id) { return Json::parse(get(port, "/api/jobs/" + job_id).body); }

HttpResponse cancel(int port, const std::string& job_id) {
  return post(port, "/api/jobs/" + job_id + "/cancel", "{}");
}

TEST(JobControl, TwoAtATimeAndEveryOneFinishes) {
  const TempFolder home;
  // Held at a trickle until two are seen fetching together, however fast the machine.
  const fs::path hold = home.path() / "media.hold";
  std::ofstream(hold).close();
  const LocalMedia media(std::map<std::string, std::string>{{"QUORVANE_MEDIA_HOLD", hold.string()}});
  RunningServer server(home.path(), {"--max-downloads", "2"}, {{"QUORVANE_TEST_MEDIA_URL", media.url_template()}});
  const int port = server.port();
  std::vector<std::string> jobs;
  for (int i = 1; i <= 4; ++i) jobs.push_back(start_download(port, "DashCopy" + std::to_string(200 + i), "video", 360));
  EXPECT_EQ(job(port, jobs[3])["detail"], "Waiting for another download to finish");

  int most = 0;
  EXPECT_TRUE(eventually([&] {
    most = std::max(most, engines_fetching(media, server.process().pid()));
    return most >= 2;
  }, std::chrono::seconds(120)));
  fs::remove(hold);
  const auto all_ended = [&] {
    for (const std::string& id : jobs) {
      const Json record = job(port, id);
      if (record["status"] != "done" && record["status"] != "error") return false;
    }
    return true;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!all_ended() && std::chrono::steady_clock::now() < deadline) {
    most = std::max(most, engines_fetching(media, server.process().pid()));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(most, 2);
  for (const std::string& id : jobs) EXPECT_EQ(job(port, id)["status"], "done") << to_json_text(job(port, id));
  EXPECT_EQ(history_items(port).size(), 4u);
}

// The media server's log: bytes sent for `path`, one figure per body.
std::vector<long long> bytes_sent(const fs::path& log, const std::string& path) {
  std::vector<long long> sent;
  std::ifstream in(log);
  std::string name;
  long long bytes = 0;
  while (in >> name >> bytes) {
    if (name == path) sent.push_back(bytes);
  }
  return sent;
}

TEST(JobControl, CancelEndsTheEngineAndTakesItsPartialFileAway) {
  const TempFolder home;
  const fs::path log = home.path() / "media.log";
  // Held at a trickle (a kilobyte a second) until the cancel, so that it is
  // still under way when it comes; then the 135 KB file takes over 3 s.
  const fs::path hold = home.path() / "media.hold";
  std::ofstream(hold).close();
  const LocalMedia media(std::map<std::string, std::string>{
      {"QUORVANE_MEDIA_HOLD", hold.string()}, {"QUORVANE_MEDIA_RATE", "40000"}, {"QUORVANE_MEDIA_LOG", log.string()}});
  RunningServer server(home.path(), {}, {{"QUORVANE_TEST_MEDIA_URL", media.url_template()}});
  const int port = server.port();
  const std::string first = start_download(port, "ProgVideo01", "video", 240);
  eventually([&] { return job(port, first)["percent"].get<double>() >= 15; }, std::chrono::seconds(120));
  ASSERT_EQ(job(port, first)["status"], "downloading") << to_json_text(job(port, first));
  const auto answer = cancel(port, first);
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, R"({"ok": true})");
  const Json stopped = follow_job(port, first).back();
  EXPECT_EQ(stopped["status"], "cancelled");
  EXPECT_EQ(stopped["detail"], "Download cancelled");
  EXPECT_GE(stopped["percent"].get<double>(), 10);
  // Gone, and before it had the whole file (the media log, below, says).
  EXPECT_TRUE(eventually([&] { return engines_fetching(media, server.process().pid()) == 0; }));
  EXPECT_EQ(cancel(port, first).status, 409);
  fs::remove(hold);

  // Cancelled for good: its partial files are gone before the job reads
  // "cancelled", and the same request again fetches the whole file.
  std::vector<std::string> partial_files;
  std::error_code error;
  for (fs::directory_iterator entry(compute_locations({}, home.path()).CACHE_DIR / "temp", error), end; !error && entry != end;
       entry.increment(error)) {
    partial_files.push_back(entry->path().filename().string());
  }
  EXPECT_EQ(partial_files, std::vector<std::string>{});
  const Json retried = follow_job(port, start_download(port, "ProgVideo01", "video", 240)).back();
  ASSERT_EQ(retried["status"], "done") << to_json_text(retried);
  // The server logs a body after its last pause: every byte of the served
  // file is in the retry's body once it is logged.
  const auto served = static_cast<long long>(fs::file_size(fs::path(QUORVANE_TEST_MEDIA_DIR) / "ProgVideo01.mp4"));
  std::vector<long long> sent;
  EXPECT_TRUE(eventually([&] {
    sent = bytes_sent(log, "/ProgVideo01.mp4");
    return sent.size() >= 2 && sent.back() >= served;
  })) << sent.size();
  ASSERT_GE(sent.size(), 2u);
  EXPECT_LT(sent.front(), served) << "the cancelled engine went on to the end of the file";
  EXPECT_EQ(sent.back(), served) << "the retry continued a partial file the cancel left";
}

TEST(JobControl, CancelOfAWaitingJobAndTheListAfterAReload) {
  const TempFolder home;
  // The running one is held at a trickle, so that the other is still waiting when cancelled.
  const fs::path hold = home.path() / "media.hold";
  std::ofstream(hold).close();
  const LocalMedia media(std::map<std::string, std::string>{{"QUORVANE_MEDIA_HOLD", hold.string()}});
  RunningServer server(home.path(), {"--max-downloads", "1"}, {{"QUORVANE_TEST_MEDIA_URL", media.url_template()}});
  const int port = server.port();
  const std::string running = start_download(port, "DashCopy301", "video", 360, R"({"title": "Running one"})");
  const std::string waiting = start_download(port, "DashCopy302", "audio", 192, R"({"title": "Waiting one"})");
  EXPECT_EQ(cancel(port, waiting).status, 200);
  EXPECT_EQ(job(port, waiting)["status"], "cancelled");
  EXPECT_EQ(job(port, waiting)["percent"], 0);
  EXPECT_EQ(cancel(port, "0123456789abcdef0123456789abcdef").status, 404);

  // A page loaded now sees both, newest first, with what was asked for.
  const Json items = Json::parse(get(port, "/api/jobs").body)["items"];
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]["id"], waiting);
  EXPECT_EQ(items[0]["status"], "cancelled");
  EXPECT_EQ(items[0]["mode"], "audio");
  EXPECT_EQ(items[0]["quality"], 192);
  EXPECT_EQ(items[0]["title"], "Waiting one");
  EXPECT_EQ(items[1]["url"], "https://www.youtube.com/watch?v=DashCopy301");
  fs::remove(hold);
  EXPECT_EQ(follow_job(port, running).back()["status"], "done");
  EXPECT_EQ(history_items(port)[0]["url"], "https://www.youtube.com/watch?v=DashCopy301");
}

}  // namespace
}  // namespace quorvane::testing
