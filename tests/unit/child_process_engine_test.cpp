// The adapter against the engine stand-in (tests/support/bin/yt-dlp) and
// other stand-ins, through real child processes. How each failure text is
// worded is tested in-process (engine_failure_test.cpp); here a few rows
// show that the text and the engine's profile reach the wording.
#include "media/engine/child_process_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "common/failure.h"
#include "common/json_values.h"
#include "common/sentences.h"
#include "common/failure.h"
#include "common/sentences.h"
#include "media/engine/engine_settings.h"
#include "media/engine/lookup_ahead.h"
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
    for (const std::string how : {"look-up", "look-up by an engine started ahead", "download"}) {
      SCOPED_TRACE(how);
      try {
        if (how == "download") {
          engine.download(link, video_download_settings(720), {});
        } else {
          if (how != "look-up") engine.prepare_look_up();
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

// An engine in `folder` that notes each start ("PID ARGUMENTS", one a line,
// in "starts") and the input each got ("input.PID"), answers a look-up with
// its pid as the video's id and, started ahead, takes `pause` seconds over it.
std::filesystem::path noting_engine(const TempFolder& folder, const char* pause = "0") {
  const auto program = folder.path() / "engine";
  std::ofstream(program) << "#!/bin/sh\ncd '" << folder.path().string() << "'\n"
                         << R"SH(echo "$$ $*" >> starts
cat > input.$$.part && mv input.$$.part input.$$
case "$*" in *' -') sleep )SH" << pause << R"SH(;; esac
printf '{"id": "%s"}\n' $$
)SH";
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  return program;
}

// The starts noted, once there are at least `count` (within two seconds).
std::vector<std::pair<pid_t, std::string>> noted_starts(const TempFolder& folder, std::size_t count) {
  std::vector<std::pair<pid_t, std::string>> starts;
  for (int i = 0; i < 200; ++i) {
    starts.clear();
    std::ifstream in(folder.path() / "starts");
    for (std::string line; std::getline(in, line);) {
      const auto space = line.find(' ');
      starts.emplace_back(std::stoi(line.substr(0, space)), line.substr(space + 1));
    }
    if (starts.size() >= count) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return starts;
}

std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const auto& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

TEST(ChildProcessEngine, ALookUpTakesTheEngineStartedAheadThenReadiesTheNext) {
  const TempFolder temp;
  ChildProcesses children;
  // The options the profile chose reach the engine started ahead too.
  EngineProfile profile{"2026.08.19", JsRuntime{"deno", "/rt/deno", "2.9.6"}};
  profile.bundles_solver = false;
  ChildProcessEngine engine(children, noting_engine(temp), ChildProcessEngine::known_profile(profile), {},
                            std::chrono::milliseconds(300));
  const std::string ahead = joined(lookup_ahead_options(LookupSettings{}, profile));
  ASSERT_NE(ahead.find("--remote-components ejs:github"), std::string::npos) << ahead;

  engine.prepare_look_up();
  const auto first = noted_starts(temp, 1);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].second, ahead);
  const std::string link = "https://www.youtube.com/watch?v=AbCdEfGhIjK";
  EXPECT_EQ(text_of(engine.look_up(link, LookupSettings{})["id"]), std::to_string(first[0].first));
  std::ifstream input(temp.path() / ("input." + std::to_string(first[0].first)));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(input), {}), lookup_ahead_input(link));

  // Used: the next one waits, with the same options, and ends once idle for long.
  const auto next = noted_starts(temp, 2);
  ASSERT_EQ(next.size(), 2u);
  EXPECT_EQ(next[1].second, ahead);
  EXPECT_TRUE(ends_soon(next[1].first));
}

TEST(ChildProcessEngine, ALookUpWhileTheEngineStartedAheadIsBusyStartsItsOwn) {
  const TempFolder temp;
  ChildProcesses children;
  ChildProcessEngine engine(children, noting_engine(temp, "1"));
  engine.prepare_look_up();
  const auto ahead = noted_starts(temp, 1);
  ASSERT_EQ(ahead.size(), 1u);
  const std::string busy_id = std::to_string(ahead[0].first);
  std::string first_answer;
  std::thread first([&] { first_answer = text_of(engine.look_up("https://youtu.be/FirstVideo1", LookupSettings{})["id"]); });
  // It has its link and takes its time over it.
  for (int i = 0; i < 200 && !std::filesystem::exists(temp.path() / ("input." + busy_id)); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const std::string link = "https://youtu.be/OtherVideo1";
  const std::string second_answer = text_of(engine.look_up(link, LookupSettings{})["id"]);
  first.join();
  EXPECT_EQ(first_answer, busy_id);
  const auto starts = noted_starts(temp, 2);
  const auto own = std::find_if(starts.begin(), starts.end(),
                                [&](const auto& start) { return std::to_string(start.first) == second_answer; });
  ASSERT_NE(own, starts.end());
  EXPECT_EQ(own->second, joined(lookup_arguments(LookupSettings{}, link, EngineProfile{})));
}

// A stand-in engine in `folder`: a shell script with `body`.
std::string script_engine(const TempFolder& folder, const std::string& name, const std::string& body) {
  const auto program = folder.path() / name;
  std::ofstream(program) << "#!/bin/sh\n" << body;
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  return program.string();
}

TEST(ChildProcessEngine, OnlyWorkKeepsADownloadAlive) {
  // Shell bodies; "progress N" prints a progress record of N bytes.
  const std::string progress_function =
      R"SH(progress() { printf 'QVDL {"progress.status": "downloading", "progress.downloaded_bytes": %s}\n' "$1"; }
done_record() { echo 'QVDONE {"id": "x", "title": "x", "filepath": "/nowhere/x.mp4"}'; }
)SH";
  const struct {
    const char* what;
    const char* body;
    bool stalls;
    std::optional<bool> quiet_notice;  // "Waiting for YouTube" was due; unset: by the machine's pace
  } cases[] = {
      {"warnings and the same figure, over and over",
       R"SH(while :; do echo 'WARNING: still here' >&2; progress 10; sleep 0.1; done)SH", true, {}},
      {"figures that go back (threads report out of order) and retries",
       R"SH(n=500; progress 500; while :; do n=$((n - 1)); progress $n; echo '[download] Retrying' >&2; sleep 0.1; done)SH",
       true, {}},
      {"a new byte every tenth of a second",
       R"SH(n=0; while [ $n -lt 30 ]; do n=$((n + 1)); progress $n; sleep 0.1; done; done_record)SH", false, {}},
      {"a finished stream, then steps that start, slowly",
       R"SH(echo 'QVDL {"progress.status": "finished", "progress.downloaded_bytes": 10}'
for step in 1 2 3 4 5; do sleep 0.6; printf 'QVPP {"status": "started", "postprocessor": "Merger"}\r' >&2; done
done_record)SH",
       false, {}},
      {"silent at first, then at work",
       R"SH(sleep 1; for n in 100 200 300; do progress $n; sleep 0.1; done; done_record)SH", false, true},
  };
  const TempFolder temp;
  ChildProcesses children;
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    ChildProcessEngine engine(children, script_engine(temp, "engine", progress_function + test.body + "\n"));
    DownloadSettings settings = with_paths(audio_download_settings(192));
    settings.silence_limit = std::chrono::seconds(2);
    settings.quiet_notice = std::chrono::milliseconds(400);
    int quiet = 0;
    const auto started = std::chrono::steady_clock::now();
    // A download that is never ended for stalling is ended here, failing the test, not hanging it.
    std::atomic<bool> give_up{false};
    std::promise<void> ended;
    std::thread watchdog([&give_up, finished = ended.get_future()] {
      if (finished.wait_for(std::chrono::seconds(20)) == std::future_status::timeout) give_up = true;
    });
    try {
      const auto info = engine.download("https://youtu.be/x", settings, {nullptr, nullptr, [&] { ++quiet; }, &give_up});
      EXPECT_FALSE(test.stalls) << "it ended on its own";
      EXPECT_TRUE(info);
    } catch (const FailureError& failure) {
      EXPECT_TRUE(test.stalls) << failure.what();
      EXPECT_EQ(failure.kind(), sentences::STALLED.kind);
      EXPECT_STREQ(failure.what(), sentences::STALLED.text.data());
      EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    } catch (const DownloadCancelled&) {
      ADD_FAILURE() << "still running after 20 s";
    }
    ended.set_value();
    watchdog.join();
    if (test.quiet_notice) {
      EXPECT_EQ(quiet > 0, *test.quiet_notice);
    }
  }
}

// A record's run that fails as an old engine would is not read as one: the
// link may still succeed. The link's own failure is.
TEST(ChildProcessEngine, AfterARecordsFailureTheLinksRunIsTheDownload) {
  // The engine's own way on from a record: its failure is set aside, and the link's counts.
  const std::string record_failed = R"SH(
echo 'ERROR: unable to download video data: HTTP Error 403: Forbidden' >&2
echo 'WARNING: The info failed to download: ERROR: unable to download video data: HTTP Error 403: Forbidden; trying with URL https://www.youtube.com/watch?v=x' >&2
)SH";
  const struct {
    const char* what;
    std::string link_part;
    std::string failure;  // the job's sentence; "" when it succeeds
  } cases[] = {
      {"the link saves the file",
       R"(echo 'QVDONE {"id": "x", "title": "x", "filepath": "/nowhere/x.mp4"}')", ""},
      {"the link fails for its own reason", "echo 'ERROR: [youtube] x: Private video. Sign in' >&2; exit 1",
       failure_of(EngineError("ERROR: [youtube] x: Private video. Sign in")).sentence},
      {"the link is refused too: the engine is out of date", "echo 'ERROR: unable to download video data: HTTP Error 403: Forbidden' >&2; exit 1",
       std::string(sentences::ENGINE_OUT_OF_DATE.text)},
  };
  const TempFolder temp;
  ChildProcesses children;
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    ChildProcessEngine engine(children, script_engine(temp, "engine", record_failed + test.link_part + "\n"),
                              ChildProcessEngine::known_profile(EngineProfile{"2023.03.04", {}}));
    DownloadSettings settings = with_paths(video_download_settings(720));
    settings.info_record_file = "/cache/records/x.info.json";
    int link_runs = 0;
    Engine::Hooks hooks;
    hooks.link_hook = [&] { ++link_runs; };
    try {
      EXPECT_TRUE(engine.download("https://youtu.be/x", settings, hooks));
      EXPECT_EQ(test.failure, "");
    } catch (const std::exception& failure) {
      EXPECT_EQ(failure_of(failure).sentence, test.failure) << failure.what();
    }
    EXPECT_EQ(link_runs, 1);
  }
}

TEST(ChildProcessEngine, ReadsAnOldEnginesSymptomOnlyFromTheLink) {
  ChildProcesses children;
  const EngineProfile outdated{"2023.03.04", {}};
  ChildProcessEngine engine(children, STAND_IN, ChildProcessEngine::known_profile(outdated));
  const TempFolder temp;
  const auto record = temp.path() / "Forbidden01.info.json";
  std::ofstream(record) << R"({"id": "Forbidden01", "title": "x"})";
  for (const bool from_record : {true, false}) {
    SCOPED_TRACE(from_record ? "record" : "link");
    DownloadSettings settings = with_paths(video_download_settings(720));
    if (from_record) settings.info_record_file = record.string();
    try {
      engine.download("https://youtu.be/Forbidden01", settings, {});
      ADD_FAILURE() << "no failure";
    } catch (const FailureError& failure) {
      EXPECT_FALSE(from_record) << failure.what();
      EXPECT_EQ(failure.kind(), sentences::ENGINE_OUT_OF_DATE.kind);
    } catch (const EngineError& failure) {
      EXPECT_TRUE(from_record);
      EXPECT_NE(std::string(failure.what()).find("HTTP Error 403"), std::string::npos) << failure.what();
    }
  }
}

}  // namespace
}  // namespace quorvane
