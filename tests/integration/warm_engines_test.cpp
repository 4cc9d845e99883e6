// The engines a running quorvane keeps started ahead, seen from outside as
// its child processes, with the engine stand-in first on PATH.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/process_checks.h"
#include "support/raw_http.h"
#include "support/server_process.h"
#include "support/temp_folder.h"

namespace quorvane::testing {
namespace {

using namespace std::chrono_literals;

// The one such child other than `other`, once there is one; 0 otherwise. The
// first waits for the engine's profile, learnt by a run of the engine.
pid_t one_child_with(pid_t parent, const std::string& word, pid_t other = 0) {
  for (int i = 0; i < 600; ++i) {
    auto found = children_with(parent, word);
    std::erase(found, other);
    if (found.size() == 1) return found[0];
    std::this_thread::sleep_for(50ms);
  }
  return 0;
}

constexpr const char* LOOK_UP_AHEAD = "--load-info-json -";
constexpr const char* DOWNLOAD_AHEAD = "--config-locations -";

TEST(WarmEngines, TheFirstLookUpTakesTheEngineStartedAtStartAndTheStopEndsTheIdleOnes) {
  const TempFolder home;
  RunningServer server(home.path());
  const pid_t quorvane = server.process().pid();
  const pid_t ahead = one_child_with(quorvane, LOOK_UP_AHEAD);
  ASSERT_NE(ahead, 0) << "no look-up engine started ahead";

  const auto response = post(server.port(), "/api/inspect", R"({"url": "https://youtu.be/dQw4w9WgXcQ"})");
  EXPECT_EQ(response.status, 200) << response.body;
  EXPECT_TRUE(ends_soon(ahead));  // it did the look-up
  // One waits for the next look-up, and one for the download that may follow.
  const pid_t next = one_child_with(quorvane, LOOK_UP_AHEAD, ahead);
  const pid_t download = one_child_with(quorvane, DOWNLOAD_AHEAD);
  ASSERT_NE(next, 0);
  ASSERT_NE(download, 0);
  EXPECT_EQ(children_with(quorvane, LOOK_UP_AHEAD).size(), 1u);

  server.process().signal(SIGTERM);
  EXPECT_NE(server.process().wait(std::chrono::seconds(60)), -1);
  EXPECT_TRUE(ends_soon(next));
  EXPECT_TRUE(ends_soon(download));
}

// The threads of process `pid`.
std::size_t thread_count(pid_t pid) {
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(tasks), {}));
}

// Each look-up readies the next engine: a server that has done many has no
// more threads than after its first (it runs under a limit on its threads).
TEST(WarmEngines, ManyLookUpsAddNoThreads) {
  // Each video once: one looked up again is answered without the engine.
  std::vector<std::string> videos;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(QUORVANE_SUPPORT_DIR) /
                                                               "engine_fixtures")) {
    const std::string video = entry.path().stem().string();
    if (video.size() == 11 && std::ranges::find(videos, video) == videos.end()) videos.push_back(video);
  }
  ASSERT_GE(videos.size(), 20u);
  const TempFolder home;
  RunningServer server(home.path());
  const pid_t quorvane = server.process().pid();
  std::size_t after_first = 0;
  std::map<int, int> statuses;
  for (const std::string& video : videos) {
    const auto response = post(server.port(), "/api/inspect", R"({"url": "https://youtu.be/)" + video + R"("})");
    ++statuses[response.status];
    if (after_first == 0) after_first = thread_count(quorvane);
  }
  EXPECT_GE(statuses[200], 10) << "too few look-ups ran the engine to tell";
  // A few for connections that overlapped; a thread per look-up would be far more.
  EXPECT_LE(thread_count(quorvane), after_first + 5) << "after " << videos.size() << " look-ups";
}

}  // namespace
}  // namespace quorvane::testing
