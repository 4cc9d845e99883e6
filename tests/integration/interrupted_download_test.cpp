// A stop in the middle of a download, the hard way (kill -9 of the server,
// as a power cut leaves it): the next start lists the download as
// interrupted, starts nothing, clears the partial files nobody can continue,
// and asking for it again fetches only the rest, counted in the bytes the
// media server sent.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <ostream>

#include "common/json_text.h"
#include "common/locations.h"
#include "support/current_engine.h"
#include "support/download_client.h"
#include "support/eventually.h"
#include "support/process_checks.h"
#include "support/raw_http.h"
#include "support/server_process.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace quorvane::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The test media served with every body but the manifests trickling while
// `hold` exists, and each body's bytes logged as "PATH BYTES" once sent.
class HeldMedia {
 public:
  HeldMedia(const fs::path& hold, const fs::path& log)
      : server_({std::string(QUORVANE_SUPPORT_DIR) + "/media_server.py", prepared()},
                {{"PATH", "/usr/bin:/bin"}, {"QUORVANE_MEDIA_HOLD", hold.string()}, {"QUORVANE_MEDIA_LOG", log.string()}},
                "/usr/bin/python3") {
    const auto line = server_.read_line(30s);
    if (!line) throw std::runtime_error("the media server did not start: " + server_.err());
    port_ = std::stoi(*line);
  }
  std::string url(const std::string& video_id) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + video_id;
  }
  static fs::path folder() { return QUORVANE_TEST_MEDIA_DIR; }

 private:
  static std::string prepared() {
    const std::string command = std::string("'") + QUORVANE_SUPPORT_DIR + "/make_test_media.sh' '" +
                                folder().string() + "'";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("cannot make test media");
    return folder().string();
  }
  TestProcess server_;
  int port_ = 0;
};

// The bytes of each body of `path` the log lists, in order.
std::vector<long long> bodies_sent(const fs::path& log, const std::string& path) {
  std::vector<long long> sent;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(path + " ", 0) == 0) sent.push_back(std::stoll(line.substr(path.size() + 1)));
  }
  return sent;
}

long long size_of(const fs::path& file) {
  std::error_code error;
  const auto size = fs::file_size(file, error);
  return error ? -1 : static_cast<long long>(size);
}

int processes_mentioning(const std::string& text) {
  int count = 0;
  for (const auto& [pid, command] : process_files("cmdline")) count += command.find(text) != std::string::npos;
  return count;
}

// How the server is stopped: as a power cut or kill -9 leaves it, or by
// Control-C, which ends the engine on the way out (as the window's Quit does).
struct Stop {
  const char* name;
  int signal;
};

// For ctest's listing, which otherwise shows the struct's bytes.
void PrintTo(const Stop& stop, std::ostream* out) { *out << stop.name; }

class InterruptedDownload : public ::testing::TestWithParam<Stop> {};

TEST_P(InterruptedDownload, IsListedAgainAndARetryFetchesOnlyTheRest) {
  const Stop stop = GetParam();
  TempFolder home;
  const fs::path hold = home.path() / "media.hold", log = home.path() / "media.log";
  write_file(hold, "");
  const HeldMedia media(hold, log);
  // The engine users run when it is here; Debian's continues files the same way.
  const auto current = current_engine_file();
  const std::map<std::string, std::string> environment = {
      {"QUORVANE_TEST_MEDIA_URL", media.url("{id}")},
      {"QUORVANE_REAL_ENGINE", current ? current->string() : "/usr/bin/yt-dlp"}};
  RecordProperty("engine", current ? current->string() : "/usr/bin/yt-dlp");
  const fs::path partial_folder = compute_locations({}, home.path()).CACHE_DIR / "temp";
  const fs::path partial = partial_folder / "ProgVideo01 [ProgVideo01].mp4.part";
  const fs::path jobs_file = compute_locations({}, home.path()).JOBS_FILE;
  const std::string body = "/ProgVideo01.mp4";
  const long long whole = size_of(HeldMedia::folder() / "ProgVideo01.mp4");

  std::string job;
  {
    RunningServer first(home.path(), {"--no-engine-update"}, environment);
    job = start_download(first.port(), "ProgVideo01", "video", 720,
                         R"({"id": "ProgVideo01", "title": "Prog clip", "channel": "Local", "thumbnail": ""})");
    // Held at a trickle: well under way, and in the job file, however slow the machine.
    ASSERT_TRUE(eventually([&] { return size_of(partial) > 12 * 1024 && read_file(jobs_file).find(job) != std::string::npos; },
                           120s))
        << size_of(partial) << " " << read_file(jobs_file);
    first.process().signal(stop.signal);
    first.process().wait(60s);
  }
  // The engine finds its reader gone at its next line, and ends.
  ASSERT_TRUE(eventually([&] { return processes_mentioning(media.url("ProgVideo01")) == 0; }, 60s))
      << "an engine outlived the killed server";
  const long long kept = size_of(partial);
  ASSERT_GT(kept, 12 * 1024) << "the stop took the partial file away";
  // The media server notes the body once it finds the connection gone.
  ASSERT_TRUE(eventually([&] {
    const auto sent = bodies_sent(log, body);
    return !sent.empty() && sent.back() >= kept;
  }));
  const std::vector<long long> first_run = bodies_sent(log, body);

  // Partial files no listed job continues go at start, and a listed one's after a week.
  write_file(partial_folder / "Other [zzzzzzzzzzz].f137.mp4.part", "other");
  write_file(partial_folder / "ProgVideo01 [ProgVideo01].f140.m4a.part", "old");
  fs::last_write_time(partial_folder / "ProgVideo01 [ProgVideo01].f140.m4a.part",
                      fs::file_time_type::clock::now() - std::chrono::hours(24 * 8));

  RunningServer second(home.path(), {"--no-engine-update"}, environment);
  const int port = second.port();
  const Json listed = Json::parse(get(port, "/api/jobs").body)["items"];
  ASSERT_EQ(listed.size(), 1u) << to_json_text(listed);
  const Json& again = listed[0];
  EXPECT_EQ(again["id"], job);
  EXPECT_EQ(again["status"], "error");
  EXPECT_EQ(again["code"], "interrupted");
  EXPECT_EQ(again["error"], "Quorvane stopped before this download finished. Retry to continue where it left off.");
  EXPECT_EQ(again["url"], "https://www.youtube.com/watch?v=ProgVideo01");
  EXPECT_EQ(again["mode"], "video");
  EXPECT_EQ(again["quality"], 720);
  EXPECT_EQ(again["title"], "Prog clip");
  EXPECT_EQ(again["channel"], "Local");
  EXPECT_EQ(Json::parse(get(port, "/api/jobs/" + job).body)["code"], "interrupted");
  // Nothing restarted by itself, and only the listed job's fresh partial file is left.
  EXPECT_EQ(processes_mentioning(media.url("ProgVideo01")), 0);
  EXPECT_EQ(size_of(partial), kept);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(partial_folder)) left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{partial.filename().string()});

  // Retry asks for the same again (the page sends only the link, mode and
  // quality). Still held until the rest is flowing, so that the engine's
  // look at the link is as small as in the first run; then at full speed.
  const std::string retry = post(port, "/api/download",
                                 R"({"url": "https://www.youtube.com/watch?v=ProgVideo01", "mode": "video", "quality": 720})")
                                .body;
  const std::string retried = Json::parse(retry).value("jobId", "");
  ASSERT_FALSE(retried.empty()) << retry;
  ASSERT_TRUE(eventually([&] { return size_of(partial) > kept; }, 120s));
  fs::remove(hold);
  const std::vector<Json> states = follow_job(port, retried);
  ASSERT_EQ(states.back()["status"], "done") << to_json_text(states.back());
  EXPECT_EQ(states.back()["filename"], "ProgVideo01 [ProgVideo01].mp4");
  EXPECT_EQ(probe_media(home.path() / "Downloads/Quorvane/ProgVideo01 [ProgVideo01].mp4")["streams"].size(), 2u);
  EXPECT_EQ(history_items(port)[0]["title"], "Prog clip");  // what the interrupted job knew
  // The interrupted row was replaced by its retry.
  const Json after = Json::parse(get(port, "/api/jobs").body)["items"];
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0]["id"], retried);

  // The second run's body of the media is the rest, from where the file stopped.
  ASSERT_TRUE(eventually([&] { return bodies_sent(log, body).size() > first_run.size() &&
                                      bodies_sent(log, body).back() == whole - kept; }))
      << "kept " << kept << " of " << whole;
  const std::vector<long long> all = bodies_sent(log, body);
  const std::vector<long long> second_run(all.begin() + static_cast<long>(first_run.size()), all.end());
  const long long first_total = std::accumulate(first_run.begin(), first_run.end(), 0LL);
  const long long second_total = std::accumulate(second_run.begin(), second_run.end(), 0LL);
  EXPECT_LT(second_total, whole) << "the retry fetched a whole file's worth";
  std::string figures = "file " + std::to_string(whole) + " B; first run sent";
  for (long long sent : first_run) figures += " " + std::to_string(sent);
  figures += " (kept " + std::to_string(kept) + "); second run sent";
  for (long long sent : second_run) figures += " " + std::to_string(sent);
  RecordProperty("bytes", figures);
  std::printf("[ figures  ] %s: %s; totals %lld + %lld\n", stop.name, figures.c_str(), first_total, second_total);
}

INSTANTIATE_TEST_SUITE_P(Stops, InterruptedDownload,
                         ::testing::Values(Stop{"KillNine", SIGKILL}, Stop{"ControlC", SIGINT}),
                         [](const ::testing::TestParamInfo<Stop>& stop) { return std::string(stop.param.name); });

}  // namespace
}  // namespace quorvane::testing
