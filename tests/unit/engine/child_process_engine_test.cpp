// The adapter against the engine stand-in (tests/support/bin/yt-dlp) and
// other stand-ins, through real child processes. How each failure text is
// worded is tested in-process (engine_failure_test.cpp); here a few rows
// show that the text and the engine's profile reach the wording.
#include "engine/child_process_engine.h"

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
#include "common/failure.h"
#include "common/json_values.h"
#include "common/sentences.h"
#include "common/sentences.h"
#include "engine/engine_settings.h"
#include "engine/error_wording.h"
#include "engine/lookup_ahead.h"
#include "engine/waiting_engines.h"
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

// A stand-in engine in `folder`: a shell script with `body`.
std::string script_engine(const TempFolder& folder, const std::string& name, const std::string& body) {
  const auto program = folder.path() / name;
  std::ofstream(program) << "#!/bin/sh\n" << body;
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  return program.string();
}

TEST(ChildProcessEngine, EndsAHungEngineAndItsChildrenAtItsTimeLimit) {
  const TempFolder temp;
  // A stuck engine for the look-up and one for the download, each with its
  // own pid file, run side by side: each waits out the whole grace.
  const auto stuck = [&](const std::string& name) {
    return script_engine(temp, name,
                         "QUORVANE_STUCK_PID_FILE='" + (temp.path() / (name + ".pid")).string() + "' exec '" +
                             QUORVANE_SUPPORT_DIR + "/stuck_engine/yt-dlp' \"$@\"\n");
  };
  ChildProcesses children;
  ChildProcessEngine looking_up(children, stuck("look-up"));
  ChildProcessEngine downloading(children, stuck("download"));

  // What the look-up threw, checked on this thread.
  auto look_up = std::async(std::launch::async, [&]() -> std::string {
    LookupSettings lookup;
    lookup.time_limit = std::chrono::milliseconds(300);
    try {
      looking_up.look_up("https://youtu.be/x", lookup);
      return "the look-up returned";
    } catch (const FailureError& failure) {
      return failure.what();
    } catch (const std::exception& failure) {
      return std::string("not a FailureError: ") + failure.what();
    }
  });

  DownloadSettings download = video_download_settings(720);
  download.silence_limit = std::chrono::milliseconds(300);
  std::vector<ProgressEvent> progress;
  try {
    downloading.download("https://youtu.be/x", download,
                         {[&](const ProgressEvent& event) { progress.push_back(event); }, nullptr});
    ADD_FAILURE() << "the download returned";
  } catch (const FailureError& failure) {
    EXPECT_STREQ(failure.what(),
                 "The download stalled: nothing arrived for 10 minutes. Try again; it continues where it stopped.");
  }
  // Its one progress line, read as it came.
  EXPECT_EQ(progress, (std::vector<ProgressEvent>{
                          {.status = "downloading", .downloaded_bytes = 10, .total_bytes = 100}}));
  EXPECT_EQ(look_up.get(), "YouTube did not answer in time. Try again in a moment.");

  for (const std::string name : {"look-up", "download"}) {
    SCOPED_TRACE(name);
    const pid_t grandchild = pid_written_to(temp.path() / (name + ".pid"));
    ASSERT_GT(grandchild, 0);
    EXPECT_TRUE(ends_soon(grandchild));
  }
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
  EXPECT_EQ(info->file, "/nowhere/x.mp4");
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

TEST(ChildProcessEngine, OnlyWorkKeepsADownloadAlive) {
  // The stand-ins at work do something at least every 0.15 s: ending one for
  // stalling would take a gap over six times that. The cases run side by side.
  constexpr std::chrono::milliseconds SILENCE_LIMIT{1000};
  // Shell bodies; "progress N" prints a progress record of N bytes; the file
  // "$told" appears once the download has had its quiet notice.
  const std::string progress_function =
      R"SH(progress() { printf 'QVDL {"progress.status": "downloading", "progress.downloaded_bytes": %s}\n' "$1"; }
stream() { printf 'QVDL {"progress.status": "%s", "progress.downloaded_bytes": %s, "info.format_id": "%s"}\n' "$@"; }
step() { printf 'QVPP {"status": "%s", "postprocessor": "%s"}\r' "$1" "$2" >&2; }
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
      // Past the silence limit in all, each byte well within it.
      {"a new byte every tenth of a second",
       R"SH(n=0; while [ $n -lt 12 ]; do n=$((n + 1)); progress $n; sleep 0.1; done; done_record)SH", false, {}},
      {"finished streams, then steps that start and finish, slowly",
       R"SH(stream finished 10 1; sleep 0.15; stream finished 20 2
for name in Merger Metadata EmbedThumbnail MoveFiles; do sleep 0.15; step started $name; sleep 0.15; step finished $name; done
done_record)SH",
       false, {}},
      // Each stream counts from its own start, whatever the one before reached.
      {"a second stream with lower figures than the first",
       R"SH(for n in 100 200 300 400 500 600; do stream downloading $n 1; sleep 0.1; done; stream finished 600 1
for n in 10 20 30 40 50 60; do stream downloading $n 2; sleep 0.1; done; stream finished 60 2; done_record)SH",
       false, {}},
      // Seen before, so no new work, however often it comes.
      {"streams finished again and again, by turns",
       R"SH(while :; do stream finished 10 1; sleep 0.1; stream finished 20 2; sleep 0.1; done)SH", true, {}},
      {"a finished stream's figures and finish again and again",
       R"SH(while :; do stream downloading 100 1; stream finished 100 1; sleep 0.1; done)SH", true, {}},
      {"the same step starting every tenth of a second",
       R"SH(while :; do step started Merger; sleep 0.1; done)SH", true, {}},
      {"the same step starting and finishing over and over",
       R"SH(while :; do step started Merger; sleep 0.05; step finished Merger; sleep 0.05; done)SH", true, {}},
      {"the final record over and over",
       R"SH(while :; do done_record; sleep 0.1; done)SH", true, {}},
      // Silent until told it has been quiet, however long the machine takes to tell it.
      {"silent at first, then at work",
       R"SH(until [ -e "$told" ]; do sleep 0.02; done; for n in 100 200 300; do progress $n; sleep 0.1; done; done_record)SH",
       false, true},
  };
  constexpr std::size_t COUNT = std::size(cases);
  const TempFolder temp;
  // All written before any starts: a child forked meanwhile would hold a script
  // open for writing, and starting that one would fail (ETXTBSY).
  std::vector<std::string> programs;
  std::vector<std::filesystem::path> told;
  for (std::size_t i = 0; i < COUNT; ++i) {
    told.push_back(temp.path() / ("told." + std::to_string(i)));
    programs.push_back(script_engine(temp, "engine." + std::to_string(i),
                                     "told='" + told[i].string() + "'\n" + progress_function + cases[i].body + "\n"));
  }
  // What each case's download did, read back on the test's own thread.
  struct Outcome {
    bool returned = false;
    bool with_info = false;
    std::optional<Failure> failure;  // a FailureError
    std::string other;               // anything else thrown
    bool cancelled = false;
    std::chrono::steady_clock::duration took{};
    int quiet = 0;
  };
  ChildProcesses children;
  // A download that is never ended for stalling is ended here, failing the test, not hanging it.
  std::atomic<bool> give_up{false};
  std::vector<std::future<Outcome>> outcomes;
  for (std::size_t i = 0; i < COUNT; ++i) {
    outcomes.push_back(std::async(std::launch::async, [&, i] {
      Outcome outcome;
      ChildProcessEngine engine(children, programs[i]);
      DownloadSettings settings = with_paths(audio_download_settings(192));
      settings.silence_limit = SILENCE_LIMIT;
      settings.quiet_notice = std::chrono::milliseconds(100);
      const auto quiet_hook = [&] {
        ++outcome.quiet;
        std::ofstream file(told[i]);
      };
      const auto started = std::chrono::steady_clock::now();
      try {
        outcome.with_info = engine.download("https://youtu.be/x", settings, {nullptr, nullptr, quiet_hook, &give_up})
                                .has_value();
        outcome.returned = true;
      } catch (const FailureError& failure) {
        outcome.failure = failure.failure();
      } catch (const DownloadCancelled&) {
        outcome.cancelled = true;
      } catch (const std::exception& failure) {
        outcome.other = failure.what();
      }
      outcome.took = std::chrono::steady_clock::now() - started;
      return outcome;
    }));
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (auto& outcome : outcomes) {
    if (outcome.wait_until(deadline) == std::future_status::timeout) give_up = true;
  }
  for (std::size_t i = 0; i < COUNT; ++i) {
    const auto& test = cases[i];
    SCOPED_TRACE(test.what);
    const Outcome outcome = outcomes[i].get();
    EXPECT_EQ(outcome.other, "");
    EXPECT_FALSE(outcome.cancelled) << "still running after 10 s";
    if (outcome.returned) {
      EXPECT_FALSE(test.stalls) << "it ended on its own";
      EXPECT_TRUE(outcome.with_info);
    } else if (outcome.failure) {
      EXPECT_TRUE(test.stalls) << outcome.failure->sentence;
      EXPECT_EQ(outcome.failure->kind, sentences::STALLED.kind);
      EXPECT_EQ(outcome.failure->sentence, sentences::STALLED.text);
      // Not before the limit; not by the watchdog.
      EXPECT_GE(outcome.took, SILENCE_LIMIT);
      EXPECT_LT(outcome.took, std::chrono::seconds(5));
    }
    if (test.quiet_notice) {
      EXPECT_EQ(outcome.quiet > 0, *test.quiet_notice);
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

// What the engine printed reaches the wording as it came through the pipes:
// its warnings beside its error, a traceback's last line where it wrote no
// error, for a look-up and a download alike.
TEST(ChildProcessEngine, HandsTheWordingWhatTheEngineSaidItself) {
  const std::string withheld = R"SH(
echo 'WARNING: [youtube] AbCdEfGhIjK: Some tv client https formats have been skipped as they are missing a URL. YouTube may have enabled the SABR-only streaming experiment for the current session. See  https://github.com/yt-dlp/yt-dlp/issues/12482  for more details' >&2
echo 'ERROR: [youtube] AbCdEfGhIjK: Requested format is not available. Use --list-formats for a list of available formats' >&2
echo null; exit 1
)SH";
  const std::string exception = R"SH(
printf 'QVPP {"status": "started", "postprocessor": "MoveFiles"}\n' >&2
echo 'Traceback (most recent call last):' >&2
echo '  File "/usr/lib/python3.11/shutil.py", line 258, in copyfile' >&2
echo "    with open(dst, 'wb') as fdst:" >&2
echo "PermissionError: [Errno 13] Permission denied: '/h/Downloads/Quorvane/x [AbCdEfGhIjK].mp4'" >&2
exit 1
)SH";
  const struct {
    const char* what;
    std::string body;
    std::string sentence;
  } cases[] = {
      {"formats held back", withheld, std::string(sentences::FORMATS_WITHHELD.text)},
      {"an uncaught exception", exception, std::string(sentences::FOLDER_NOT_WRITABLE.text)},
  };
  const TempFolder temp;
  ChildProcesses children;
  const EngineProfile current{"2026.08.19", JsRuntime{"deno", "/rt/deno", "2.9.6"}};
  const WordingContext context{.download_folder = "/h/Downloads/Quorvane", .system = HostSystem::Other};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& test = cases[i];
    SCOPED_TRACE(test.what);
    ChildProcessEngine engine(children, script_engine(temp, "engine." + std::to_string(i), test.body),
                              ChildProcessEngine::known_profile(current));
    for (const bool download : {false, true}) {
      SCOPED_TRACE(download ? "download" : "look-up");
      try {
        if (download) {
          engine.download("https://youtu.be/AbCdEfGhIjK", with_paths(video_download_settings(720)), {});
        } else {
          engine.look_up("https://youtu.be/AbCdEfGhIjK", LookupSettings{});
        }
        ADD_FAILURE() << "no failure";
      } catch (const std::exception& failure) {
        EXPECT_EQ(failure_of(failure, context).sentence, test.sentence) << failure.what();
      }
    }
  }
}

}  // namespace
}  // namespace quorvane
