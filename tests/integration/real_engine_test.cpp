// The adapter against the real engine on local media: if the engine's output
// changes in a way the adapter or inspection rely on, it shows here.
#include <gtest/gtest.h>

#include "media/engine/child_process_engine.h"
#include "media/inspection.h"
#include "support/local_media.h"

namespace quorvane::testing {
namespace {

TEST(RealEngine, LooksUpLocalMediaWithTheFieldsInspectionReads) {
  const LocalMedia media;
  ChildProcessEngine engine("/usr/bin/yt-dlp");
  const Json info = engine.look_up(media.url("DashVideo01.mpd"), LookupSettings{});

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

  const Json card = build_inspection(info, media.url("DashVideo01.mpd"));
  EXPECT_EQ(to_json_text(card["videoQualities"]),
            R"([{"value": 360, "label": "360p", "detail": "Standard"}, )"
            R"({"value": 240, "label": "240p", "detail": "Standard"}])");
  EXPECT_EQ(card["title"], "DashVideo01");
}

TEST(RealEngine, ReportsItsOwnErrorText) {
  const LocalMedia media;
  ChildProcessEngine engine("/usr/bin/yt-dlp");
  const std::string missing = media.url("Missing0001.mpd");
  try {
    engine.look_up(missing, LookupSettings{});
    ADD_FAILURE() << "no failure";
  } catch (const std::runtime_error& failure) {
    EXPECT_EQ(std::string(failure.what()).rfind("ERROR: ", 0), 0u) << failure.what();
    EXPECT_NE(std::string(failure.what()).find("404"), std::string::npos) << failure.what();
  }
}

}  // namespace
}  // namespace quorvane::testing
