// Every quality the card offers downloads into a file of its own, with both
// real engines on local media shaped like YouTube's: a vertical Short, a
// letterboxed film, one video at two qualities and as audio, and the links
// and streams that are no single video.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/json_text.h"
#include "support/current_engine.h"
#include "support/download_client.h"
#include "support/engine_server.h"
#include "support/raw_http.h"

namespace quorvane::testing {
namespace {

namespace fs = std::filesystem;

class DownloadChoices : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    server_ = EngineServer::start(GetParam(), media_);
    if (!server_) GTEST_SKIP() << CURRENT_ENGINE_ABSENT;
  }
  int port() const { return server_->port(); }

  // The downloads the engine was asked for.
  int engine_downloads() const {
    int count = 0;
    for (const Json& call : server_->engine_calls()) {
      // Neither a look-up nor the start-up probe (-v; --version from an engine without a header).
      count += std::find(call.begin(), call.end(), "-J") == call.end() && std::find(call.begin(), call.end(), "--version") == call.end() &&
               std::find(call.begin(), call.end(), "-v") == call.end();
    }
    return count;
  }

  LocalMedia media_;
  std::unique_ptr<EngineServer> server_;
};

// The picture's width and height in a finished file.
std::pair<int, int> picture_size(const fs::path& file) {
  const Json media = probe_media(file);
  for (const Json& stream : media["streams"]) {
    if (stream["codec_type"] == "video") return {stream["width"].get<int>(), stream["height"].get<int>()};
  }
  return {0, 0};
}

TEST_P(DownloadChoices, EveryOfferedQualityOfAShortAndAFilmDownloads) {
  const struct {
    const char* video_id;
    std::vector<long long> offered;  // by the picture's shorter side
    std::vector<std::pair<int, int>> sizes;
  } cases[] = {
      // 144 is no preferred height: not offered. At 240 a height-measuring choice would take 144×256.
      {"ShortClip01", {240}, {{240, 426}}},
      {"WideClip001", {134, 90}, {{320, 134}, {214, 90}}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.video_id);
    const auto card = post(port(), "/api/inspect",
                           std::string(R"({"url": "https://www.youtube.com/shorts/)") + test.video_id + "\"}");
    ASSERT_EQ(card.status, 200) << card.body;
    std::vector<long long> offered;
    const Json qualities = Json::parse(card.body)["videoQualities"];
    for (const Json& option : qualities) offered.push_back(option["value"]);
    ASSERT_EQ(offered, test.offered);
    for (std::size_t i = 0; i < offered.size(); ++i) {
      const Json last = follow_job(port(), start_download(port(), test.video_id, "video", offered[i])).back();
      ASSERT_EQ(last["status"], "done") << to_json_text(last);
      EXPECT_EQ(picture_size(server_->downloads() / last["filename"].get<std::string>()), test.sizes[i]);
      // Started from the card's record: the video's page was not fetched again.
      const Json call = server_->engine_calls().back();
      EXPECT_NE(std::find(call.begin(), call.end(), "--load-info-json"), call.end()) << to_json_text(call);
      EXPECT_EQ(std::find(call.begin(), call.end(), "--"), call.end()) << to_json_text(call);
    }
  }
}

TEST_P(DownloadChoices, TwoQualitiesAndTheAudioKeepThreeFilesAndThreeEntries) {
  const struct {
    const char* mode;
    long long quality;
    std::string filename;
    int height;  // 0 for sound only
  } steps[] = {
      {"video", 240, "DashVideo01 [DashVideo01].mp4", 240},
      {"video", 360, "DashVideo01 [DashVideo01] 360p.mp4", 360},
      {"audio", 128, "DashVideo01 [DashVideo01].mp3", 0},
      {"video", 240, "DashVideo01 [DashVideo01].mp4", 240},  // the same quality again: its file
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.filename);
    const Json last = follow_job(port(), start_download(port(), "DashVideo01", step.mode, step.quality)).back();
    ASSERT_EQ(last["status"], "done") << to_json_text(last);
    EXPECT_EQ(last["filename"], step.filename);
    const fs::path file = server_->downloads() / step.filename;
    if (step.height != 0) {
      EXPECT_EQ(picture_size(file).second, step.height);
    } else {
      EXPECT_EQ(probe_media(file)["format"]["format_name"], "mp3");
    }
  }
  std::vector<std::string> names;
  const Json entries = history_items(port());
  for (const Json& entry : entries) names.push_back(entry["filename"]);
  EXPECT_EQ(names, (std::vector<std::string>{"DashVideo01 [DashVideo01].mp4", "DashVideo01 [DashVideo01].mp3",
                                             "DashVideo01 [DashVideo01] 360p.mp4"}));
  EXPECT_EQ(history_items(port())[2]["qualityLabel"], "360p");
}

TEST_P(DownloadChoices, ListsAreRefusedAtOnceAndLiveStreamsByTheEngine) {
  for (const char* link : {"https://www.youtube.com/playlist?list=PLabc", "https://www.youtube.com/@SomeChannel",
                           "youtube.com/channel/UCabc/videos"}) {
    SCOPED_TRACE(link);
    const auto answer = post(port(), "/api/download",
                             std::string(R"({"url": ")") + link + R"(", "mode": "video", "quality": 720})");
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(answer.body, R"({"error": "Paste a link to one video rather than a playlist.", "code": "playlist"})");
  }
  EXPECT_EQ(engine_downloads(), 0);

  // Debian's engine does not read a local manifest's "dynamic" as live; the current one does.
  if (GetParam() != "current") return;
  const Json last = follow_job(port(), start_download(port(), "LiveClip001", "video", 134)).back();
  EXPECT_EQ(last["status"], "error");
  EXPECT_EQ(last["error"], "Live and upcoming streams are not supported yet.");
  EXPECT_FALSE(fs::exists(server_->downloads() / "LiveClip001 [LiveClip001].mp4"));
  EXPECT_EQ(history_items(port()), Json::array());
}

INSTANTIATE_TEST_SUITE_P(BothEngines, DownloadChoices, ::testing::Values("debian", "current"),
                         [](const auto& info) { return info.param; });

TEST(DownloadChoicesStandIn, AnEngineThatExitsWellWithoutAFileFailsTheJob) {
  const LocalMedia media;
  const auto server = EngineServer::start("debian", media);
  const Json last = follow_job(server->port(), start_download(server->port(), "SilentExit0", "video", 720)).back();
  EXPECT_EQ(last["status"], "error");
  EXPECT_EQ(last["error"], "The download finished without producing a file. Try again, or choose another quality.");
  EXPECT_EQ(history_items(server->port()), Json::array());
}

}  // namespace
}  // namespace quorvane::testing
