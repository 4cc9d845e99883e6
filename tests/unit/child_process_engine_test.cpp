// The adapter against the engine stand-in (tests/support/bin/yt-dlp) and
// other stand-ins, through real child processes. How each failure text is
// worded is tested in-process (engine_failure_test.cpp); here a few rows
// show that the text and the engine's profile reach the wording.
#include "media/engine/child_process_engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "common/failure.h"
#include "common/sentences.h"
#include "common/failure.h"
#include "common/sentences.h"
#include "media/engine/engine_settings.h"
#include "media/engine/waiting_engines.h"
#include "media/error_wording.h"
#include "support/process_checks.h"
#include "support/temp_folder.h"

namespace quorvane {
namespace {

using testing::ends_soon;
using testing::pid_written_to;

const std::string STAND_IN = std::string(QUORVANE_SUPPORT_DIR) + "/bin/yt-dlp";

DownloadSettings with_paths(DownloadSettings settings) {
  settings.ffmpeg_location = "/opt/ffmpeg";
  settings.finished_folder = "/h/Downloads/Quorvane";
  settings.partial_folder = "/h/Library/Caches/Quorvane/temp";
  return settings;
}

TEST(ChildProcessEngine, WordsAFailureByTheEnginesTextAndProfile) {
  const struct {
    const char* video_id;
    EngineProfile profile;
    std::string sentence;
  } cases[] = {
      // The profile decides: an engine without its runtime is out of date.
      {"NoFormats01", EngineProfile{"2026.08.19", {}}, std::string(sentences::ENGINE_OUT_OF_DATE.text)},
      // The text decides, colour sequences and all, as it came through the pipe.
      {"Colored0001", EngineProfile{"2026.08.19", JsRuntime{"deno", "/rt/deno", "2.9.6"}},
       "That video is private and cannot be downloaded without its owner's access."},
  };
  ChildProcesses children;
  for (const auto& test : cases) {
    SCOPED_TRACE(test.video_id);
    ChildProcessEngine engine(children, STAND_IN, ChildProcessEngine::known_profile(test.profile));
    const std::string link = std::string("https://youtu.be/") + test.video_id;
    for (const bool download : {false, true}) {
      try {
        if (download) {
          engine.download(link, video_download_settings(720), {});
        } else {
          engine.look_up(link, LookupSettings{});
        }
        ADD_FAILURE() << "no failure";
      } catch (const std::exception& failure) {
        EXPECT_EQ(failure_of(failure).sentence, test.sentence) << failure.what();
      }
    }
  }
  // The engine's exit for a video its live filter refused: a refusal.
  ChildProcessEngine engine(children, STAND_IN);
  try {
    engine.download("https://youtu.be/LiveStream1", video_download_settings(720), {});
    ADD_FAILURE() << "no refusal";
  } catch (const FailureError& refusal) {
    EXPECT_STREQ(refusal.what(), "Live and upcoming streams are not supported yet.");
  }
}

TEST(ChildProcessEngine, ReadsTheLookUpsRecordOrFails) {
  ChildProcesses children;
  ChildProcessEngine engine(children, STAND_IN);
  EXPECT_EQ(engine.look_up("https://youtu.be/NoMetadata1", LookupSettings{})["id"], "NoMetadata1");
  EXPECT_TRUE(engine.look_up("https://youtu.be/NullRecord1", LookupSettings{}).is_null());

  const std::string fallback =
      "YouTube did not provide a downloadable file for that selection. Try another quality or link.";
  for (const char* video_id : {"CrashEngine", "NotJson0001"}) {  // killed by a signal; no JSON printed
    SCOPED_TRACE(video_id);
    try {
      engine.look_up(std::string("https://youtu.be/") + video_id, LookupSettings{});
      ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& failure) {
      EXPECT_EQ(failure_of(failure).sentence, fallback) << failure.what();
    }
  }
  EXPECT_THROW(ChildProcessEngine(children, "/nonexistent/yt-dlp").look_up("https://youtu.be/x", LookupSettings{}),
               std::system_error);
}

TEST(ChildProcessEngine, EndsAHungEngineAndItsChildrenAtItsTimeLimit) {
  const TempFolder temp;
  const auto pid_file = temp.path() / "stuck.pid";
  ::setenv("QUORVANE_STUCK_PID_FILE", pid_file.c_str(), 1);
  ChildProcesses children;
  ChildProcessEngine engine(children, std::string(QUORVANE_SUPPORT_DIR) + "/stuck_engine/yt-dlp");

  LookupSettings lookup;
  lookup.time_limit = std::chrono::milliseconds(300);
  try {
    engine.look_up("https://youtu.be/x", lookup);
    ADD_FAILURE() << "the look-up returned";
  } catch (const FailureError& failure) {
    EXPECT_STREQ(failure.what(), "YouTube did not answer in time. Try again in a moment.");
  }
  const pid_t grandchild = pid_written_to(pid_file);
  ASSERT_GT(grandchild, 0);
  EXPECT_TRUE(ends_soon(grandchild));

  DownloadSettings download = video_download_settings(720);
  download.silence_limit = std::chrono::milliseconds(300);
  std::vector<ProgressEvent> progress;
  try {
    engine.download("https://youtu.be/x", download,
                    {[&](const ProgressEvent& event) { progress.push_back(event); }, nullptr});
    ADD_FAILURE() << "the download returned";
  } catch (const FailureError& failure) {
    EXPECT_STREQ(failure.what(),
                 "The download stalled: nothing arrived for 10 minutes. Try again; it continues where it stopped.");
  }
  // Its one progress line, read as it came.
  EXPECT_EQ(progress, (std::vector<ProgressEvent>{
                          {.status = "downloading", .downloaded_bytes = 10, .total_bytes = 100}}));
  EXPECT_TRUE(ends_soon(pid_written_to(pid_file)));
  ::unsetenv("QUORVANE_STUCK_PID_FILE");
}

TEST(ChildProcessEngine, ADownloadFromARecordTakesTheEngineStartedAhead) {
  const TempFolder temp;
  ::setenv("QUORVANE_RECORD_DIR", temp.path().c_str(), 1);
  ChildProcesses children;
  ChildProcessEngine engine(children, std::string(QUORVANE_SUPPORT_DIR) + "/recording_engine/yt-dlp");
  const auto recorded = [&](const char* name) {
    std::ifstream in(temp.path() / name);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  };
  const auto lines = [](const std::vector<std::string>& arguments) {
    std::string text;
    for (const auto& argument : arguments) text += argument + "\n";
    return text;
  };
  DownloadSettings from_record = with_paths(video_download_settings(720));
  from_record.info_record_file = "/cache/records/x.info.json";
  const DownloadSettings from_link = with_paths(video_download_settings(720));
  const std::string link = "https://youtu.be/AbCdEfGhIjK";

  engine.prepare_download();
  engine.prepare_download();  // one waits at a time
  // A link does not take it: its own options would follow the "--".
  ASSERT_TRUE(engine.download(link, from_link, {}));
  EXPECT_EQ(recorded("arguments"), lines(download_arguments(from_link, link)));
  EXPECT_EQ(recorded("input"), "");

  const auto info = engine.download(link, from_record, {});
  ASSERT_TRUE(info);
  EXPECT_EQ((*info)["filepath"], "/nowhere/x.mp4");
  EXPECT_EQ(recorded("arguments"), "--ignore-config\n--config-locations\n-\n");
  EXPECT_EQ(recorded("input"), engine_configuration(download_arguments(from_record, link)));

  // Taken: the next download starts an engine of its own.
  ASSERT_TRUE(engine.download(link, from_record, {}));
  EXPECT_EQ(recorded("arguments"), lines(download_arguments(from_record, link)));
  ::unsetenv("QUORVANE_RECORD_DIR");
}

}  // namespace
}  // namespace quorvane
