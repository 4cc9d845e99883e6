// Without a network, or losing it half-way: both real engines' failures reach
// the user as the one sentence that helps, through the API.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "common/json_text.h"
#include "support/current_engine.h"
#include "support/download_client.h"
#include "support/engine_server.h"
#include "support/eventually.h"
#include "support/raw_http.h"

namespace quorvane::testing {
namespace {

namespace fs = std::filesystem;

// Compared word for word with the look-up's answer and the failed job's error, so rewording the
// message means changing it here too.
constexpr const char* NO_CONNECTION =
    "Quorvane could not reach YouTube. Check the internet connection, then try again.";

class NoNetwork : public ::testing::TestWithParam<std::string> {};

TEST_P(NoNetwork, AnAddressThatRefusesAndANameThatDoesNotResolveSaySo) {
  // Port 1 on this machine refuses; ".invalid" names never resolve.
  for (const std::string target : {"http://127.0.0.1:1/{id}", "http://quorvane-test.invalid/{id}"}) {
    SCOPED_TRACE(target);
    const auto server = EngineServer::start(GetParam(), target);
    // Null comes back only for "current" when its file is absent; the skip returns from the whole
    // test, so the second target is not tried either.
    if (!server) GTEST_SKIP() << CURRENT_ENGINE_ABSENT;
    const auto card = post(server->port(), "/api/inspect", R"({"url": "https://youtu.be/DashVideo01"})");
    EXPECT_EQ(card.status, 502);
    EXPECT_EQ(card.body, to_json_text(Json{{"error", NO_CONNECTION}, {"code", "network"}}));
    // back() has an element because the first poll is always kept; a job still running at the 90 s
    // limit fails the status check.
    const Json last = follow_job(server->port(), start_download(server->port(), "DashVideo01", "video", 360)).back();
    EXPECT_EQ(last["status"], "error");
    EXPECT_EQ(last["error"], NO_CONNECTION);
  }
}

TEST_P(NoNetwork, LosingTheConnectionHalfWayFailsWithTheSameSentence) {
  const TempFolder scratch;
  // Held at a trickle (a kilobyte a second) for as long as the test runs, so
  // that the 135 KB file cannot end before the server goes, however slow the test.
  const fs::path hold = scratch.path() / "media.hold";
  std::ofstream(hold).close();
  LocalMedia media(std::map<std::string, std::string>{{"QUORVANE_MEDIA_HOLD", hold.string()},
                                                      {"QUORVANE_MEDIA_RATE", "30000"},
                                                      {"QUORVANE_MEDIA_LOG", (scratch.path() / "media.log").string()}});
  const auto server = EngineServer::start(GetParam(), media);
  if (!server) GTEST_SKIP() << CURRENT_ENGINE_ABSENT;
  const int port = server->port();
  const std::string job = start_download(port, "ProgVideo01", "video", 240);
  // Part-way, held there by the slow body: most of it is still to come.
  eventually([&] { return Json::parse(get(port, "/api/jobs/" + job).body)["percent"].get<double>() >= 10; },
             std::chrono::seconds(120));
  media.stop();
  const Json last = follow_job(port, job).back();
  EXPECT_EQ(last["status"], "error");
  EXPECT_EQ(last["error"], NO_CONNECTION) << "after the engine's own retries";
}

INSTANTIATE_TEST_SUITE_P(BothEngines, NoNetwork, ::testing::Values("debian", "current"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace quorvane::testing
