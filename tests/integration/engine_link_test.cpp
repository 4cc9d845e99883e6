// The link the engine is handed, on the real binary with the engine stand-in
// (which logs its arguments) running Debian's engine on local media.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/json_text.h"
#include "support/current_engine.h"
#include "support/download_client.h"
#include "support/engine_server.h"
#include "support/raw_http.h"

namespace quorvane::testing {
namespace {

// The last argument of each look-up (`look_ups`) or download engine call:
// the link, when it was given one. Start-up probes are left out.
std::vector<std::string> links_handed(const EngineServer& server, bool look_ups) {
  std::vector<std::string> links;
  for (const Json& call : server.engine_calls()) {
    const auto has = [&](const char* argument) { return std::find(call.begin(), call.end(), argument) != call.end(); };
    if (call.empty() || has("--version") || has("-v") || has("-J") != look_ups) continue;
    links.push_back(call.back().get<std::string>());
  }
  return links;
}

class EngineLink : public ::testing::TestWithParam<std::string> {};

// A link shared from the service's page names its video in a parameter;
// the engine would read the shared link itself as a channel's name.
TEST_P(EngineLink, ASharedLinkReachesTheEngineAsTheWatchLinkOfItsVideo) {
  const LocalMedia media;
  const auto server = EngineServer::start(GetParam(), media);
  if (!server) GTEST_SKIP() << CURRENT_ENGINE_ABSENT;
  const auto shared = [](const std::string& video_id) {
    return "https://www.youtube.com/attribution_link?a=x&u=%2Fwatch%3Fv%3D" + video_id + "%26feature%3Dshare";
  };

  const auto card = post(server->port(), "/api/inspect", R"({"url": ")" + shared("ProgVideo01") + R"("})");
  ASSERT_EQ(card.status, 200) << card.body;
  EXPECT_EQ(Json::parse(card.body)["id"], "ProgVideo01");
  EXPECT_EQ(Json::parse(card.body)["url"], shared("ProgVideo01"));  // the page keeps what was pasted
  EXPECT_EQ(links_handed(*server, true), std::vector<std::string>{"https://www.youtube.com/watch?v=ProgVideo01"});

  // Another video, not looked up first: downloaded from its link.
  const auto started = post(server->port(), "/api/download",
                            R"({"url": ")" + shared("DashVideo01") + R"(", "mode": "video", "quality": 240})");
  ASSERT_EQ(started.status, 202) << started.body;
  const std::vector<Json> states = follow_job(server->port(), Json::parse(started.body)["jobId"].get<std::string>());
  ASSERT_EQ(states.back()["status"], "done") << to_json_text(states.back());
  EXPECT_EQ(links_handed(*server, false), std::vector<std::string>{"https://www.youtube.com/watch?v=DashVideo01"});
  // The job list and the history show the link as pasted.
  const Json jobs = Json::parse(get(server->port(), "/api/jobs").body)["items"];
  ASSERT_EQ(jobs.size(), 1u) << to_json_text(jobs);
  EXPECT_EQ(jobs[0]["url"], shared("DashVideo01"));
  const Json history = history_items(server->port());
  ASSERT_EQ(history.size(), 1u) << to_json_text(history);
  EXPECT_EQ(history[0]["url"], shared("DashVideo01"));
}

INSTANTIATE_TEST_SUITE_P(BothEngines, EngineLink, ::testing::Values("debian", "current"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace quorvane::testing
