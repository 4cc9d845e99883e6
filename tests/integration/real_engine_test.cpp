// The adapter against the real engines on local media, Debian's 2023 release
// and the current one: if an engine's output or options change in a way the
// adapter or inspection rely on, it shows here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "api/video_card_json.h"
#include "media/engine/child_process_engine.h"
#include "media/engine/engine_profile.h"
#include "media/inspection.h"
#include "support/current_engine.h"
#include "support/download_client.h"
#include "support/local_media.h"
#include "support/temp_folder.h"

namespace quorvane::testing {
namespace {

namespace fs = std::filesystem;

// One engine under test: a runnable program and its profile, learnt as the
// application learns it.
struct EngineUnderTest {
  ChildProcesses children;  // before the adapters, and gone after them
  TempFolder folder;
  fs::path program;
  EngineProfile profile;
};

std::unique_ptr<EngineUnderTest> engine_named(const std::string& name) {
  auto engine = std::make_unique<EngineUnderTest>();
  if (name == "debian") {
    engine->program = "/usr/bin/yt-dlp";
  } else {
    const auto file = current_engine_file();
    if (!file) return nullptr;
    engine->program = engine->folder.path() / "yt-dlp";
    std::ofstream(engine->program) << "#!/bin/sh\nexec /usr/bin/python3 '" << file->string() << "' \"$@\"\n";
    fs::permissions(engine->program, fs::perms::owner_all);
  }
  // The current engine gets the tests' deno when it is installed, so that --js-runtimes is exercised.
  engine->profile = probe_engine(RuntimeComponents{.engine = engine->program,
                                                   .ffmpeg = "/usr/bin/ffmpeg",
                                                   .deno = name == "debian" ? std::nullopt : test_deno()},
                                 engine->children);
  return engine;
}

class RealEngine : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    engine_ = engine_named(GetParam());
    if (!engine_) GTEST_SKIP() << CURRENT_ENGINE_ABSENT;
  }
  ChildProcessEngine adapter() const {
    return ChildProcessEngine(engine_->children, engine_->program, ChildProcessEngine::known_profile(engine_->profile));
  }
  DownloadSettings with_folders(DownloadSettings settings, const TempFolder& where) const {
    settings.ffmpeg_location = "/usr/bin/ffmpeg";
    settings.finished_folder = (where.path() / "done").string();
    settings.partial_folder = (where.path() / "partial").string();
    return settings;
  }

  std::unique_ptr<EngineUnderTest> engine_;
};

TEST_P(RealEngine, KnowsItsVersion) {
  EXPECT_EQ(engine_->profile.version, GetParam() == "debian" ? "2023.03.04" : "2026.08.19");
  EXPECT_EQ(engine_->profile.is_up_to_date(), GetParam() != "debian");
  if (GetParam() == "current" && test_deno()) {
    ASSERT_TRUE(engine_->profile.js_runtime);
    EXPECT_EQ(engine_->profile.js_runtime->name, "deno");
  }
}

TEST_P(RealEngine, LooksUpLocalMediaWithTheFieldsInspectionReads) {
  const LocalMedia media;
  const Json info = adapter().look_up(media.url("DashVideo01.mpd"), LookupSettings{});

  ASSERT_TRUE(info.is_object());
  EXPECT_EQ(info["_type"], "video");
  EXPECT_EQ(info["id"], "DashVideo01");
  EXPECT_EQ(info["title"], "DashVideo01");
  EXPECT_EQ(info["webpage_url"], media.url("DashVideo01.mpd"));
  ASSERT_TRUE(info["formats"].is_array());
  int video = 0, audio_only = 0;
  for (const Json& format : info["formats"]) {
    if (format.value("vcodec", "") == "none") {
      ++audio_only;
    } else if (format.contains("height") && format["height"].is_number_integer()) {
      ++video;
    }
  }
  EXPECT_EQ(video, 2);
  EXPECT_EQ(audio_only, 1);

  const Json card = to_json(build_inspection(info, media.url("DashVideo01.mpd")));
  EXPECT_EQ(to_json_text(card["videoQualities"]),
            R"([{"value": 360, "label": "360p", "detail": "Standard", "size": null, "playsEverywhere": true}, )"
            R"({"value": 240, "label": "240p", "detail": "Standard", "size": null, "playsEverywhere": true}])");
  EXPECT_EQ(card["title"], "DashVideo01");
}

TEST_P(RealEngine, ReportsItsOwnErrorText) {
  const LocalMedia media;
  const std::string missing = media.url("Missing0001.mpd");
  try {
    adapter().look_up(missing, LookupSettings{});
    ADD_FAILURE() << "no failure";
  } catch (const std::runtime_error& failure) {
    EXPECT_EQ(std::string(failure.what()).rfind("ERROR: ", 0), 0u) << failure.what();
    EXPECT_NE(std::string(failure.what()).find("404"), std::string::npos) << failure.what();
  }
}

TEST_P(RealEngine, MergesAVideoAndMakesAnMp3WithItsEvents) {
  const LocalMedia media;
  const TempFolder where;
  int finished_streams = 0, merges = 0;
  const Engine::Hooks hooks{
      [&](const ProgressEvent& progress) { finished_streams += progress.status == "finished"; },
      [&](const PostprocessEvent& step) { merges += step.status == "started"; },
  };
  const auto video = adapter().download(media.url("DashVideo01.mpd"),
                                        with_folders(video_download_settings(720), where), hooks);
  ASSERT_TRUE(video);
  EXPECT_EQ((*video)["id"], "DashVideo01");
  EXPECT_EQ(finished_streams, 2);
  EXPECT_GE(merges, 1);
  const Json mp4 = probe_media(where.path() / "done" / "DashVideo01 [DashVideo01].mp4");
  EXPECT_EQ(mp4["streams"].size(), 2u);

  const auto audio = adapter().download(media.url("DashVideo01.mpd"),
                                        with_folders(audio_download_settings(192), where), hooks);
  ASSERT_TRUE(audio);
  const Json mp3 = probe_media(where.path() / "done" / "DashVideo01 [DashVideo01].mp3");
  ASSERT_FALSE(mp3["streams"].empty());
  EXPECT_EQ(mp3["streams"][0]["codec_name"], "mp3");
  EXPECT_NEAR(std::stod(mp3["streams"][0]["bit_rate"].get<std::string>()), 192000, 8000);
}

INSTANTIATE_TEST_SUITE_P(BothEngines, RealEngine, ::testing::Values("debian", "current"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace quorvane::testing
