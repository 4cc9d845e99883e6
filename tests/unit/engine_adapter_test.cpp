/*
 * Pins how the engine adapter talks to yt-dlp: the arguments built for each engine version, the
 * output lines read back, and the sentence a failure is turned into. Argument, version and parser
 * tests compare values without starting an engine; the others run small programs that act as the
 * engine, so time limits, waiting children and input over a pipe are exercised with real
 * processes. Settings and an engine profile go in, arguments start the child, and its marked lines
 * come back as typed events or its error text as an exception.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "common/child_process.h"
#include "common/failure.h"
#include "common/failure.h"
#include "media/engine/child_process_engine.h"
#include "media/engine/engine_output.h"
#include "media/engine/engine_settings.h"
#include "media/error_wording.h"
#include "support/temp_folder.h"

namespace quorvane {
namespace {

// The profile is a version and a runtime with its name, path and version. From it come
// "--js-runtimes deno:/rt/deno" and "--no-update" in the argument tests.
const EngineProfile CURRENT_ENGINE{"2026.08.19", JsRuntime{"deno", "/rt/deno", "2.9.6"}};

// Compares the complete list, order included, so an option added, lost or moved shows here. The
// link stands behind "--", after which nothing is read as an option.
TEST(LookupArguments, ArePinned) {
  EXPECT_EQ(lookup_arguments(LookupSettings{}, "https://youtu.be/-x"),
            (std::vector<std::string>{"--ignore-config", "--no-colors", "-q", "-J",
                                      "--no-playlist", "--flat-playlist", "--socket-timeout", "25", "--retries",
                                      "2", "--extractor-retries", "2", "--", "https://youtu.be/-x"}));
  // The current engine is told where its JavaScript runtime is; Debian's 2023 one knows no such option.
  // Both are told not to look for updates of their own.
  EXPECT_EQ(lookup_arguments(LookupSettings{}, "https://youtu.be/-x", CURRENT_ENGINE),
            (std::vector<std::string>{"--ignore-config", "--no-colors", "--no-update", "-q", "-J",
                                      "--no-playlist", "--flat-playlist", "--js-runtimes", "deno:/rt/deno",
                                      "--socket-timeout", "25", "--retries", "2", "--extractor-retries", "2",
                                      "--", "https://youtu.be/-x"}));
  std::vector<std::string> debian = lookup_arguments(LookupSettings{}, "u");
  // Position 2 is right after "--ignore-config" and "--no-colors". The profile below does carry a
  // runtime, yet it must not be named: the version decides, not whether a runtime was found.
  debian.insert(debian.begin() + 2, "--no-update");
  EXPECT_EQ(lookup_arguments(LookupSettings{}, "u", EngineProfile{"2023.03.04", CURRENT_ENGINE.js_runtime}), debian);
}

// Errors come out first and warnings last, though the warning arrived first. Colour codes are
// removed, and an "ERROR: " without text takes the following line as its message, which is how
// "[youtube] b: Video unavailable" gets in. The parser's own complaint counts as an error; debug
// lines, usage text and continued warnings are dropped.
TEST(EngineErrorText, KeepsErrorsThenWarningsAndNothingElse) {
  EngineErrorText errors;
  for (const char* line : {"WARNING: [youtube] No supported JavaScript runtime could be found", "[debug] x",
                           "ERROR: [youtube] a: Private video", "         continued warning text",
                           "ERROR: ", "[youtube] b: Video unavailable", "\x1b[0;31mERROR:\x1b[0m coloured",
                           "yt-dlp: error: no such option: --js-runtimes", "Usage: yt-dlp [OPTIONS] URL",
                           "a sentence: error: not the parser's"}) {
    errors.take_line(line);
  }
  EXPECT_EQ(errors.message("fallback"),
            "ERROR: [youtube] a: Private video\nERROR: [youtube] b: Video unavailable\nERROR: coloured\n"
            "yt-dlp: error: no such option: --js-runtimes\n"
            "WARNING: [youtube] No supported JavaScript runtime could be found");
  // Without errors the fallback takes their place at the front. Warnings are still added behind
  // it, because they may hold the reason.
  EXPECT_EQ(EngineErrorText().message("fallback"), "fallback");
  EngineErrorText only_warnings;
  only_warnings.take_line("WARNING: why");
  EXPECT_EQ(only_warnings.message("failed with status 1."), "failed with status 1.\nWARNING: why");
}

// NaN and Infinity are not JSON but appear in the engine's output. They become null only where a
// value stands: the quoted "NaN" must stay a string. Text that cannot be read gives a discarded
// value, not an exception.
TEST(ParseEngineJson, ReadsNonFiniteNumbersAsNull) {
  EXPECT_EQ(to_json_text(parse_engine_json(R"({"a": NaN, "b": [Infinity, -Infinity], "c": "NaN"})")),
            R"({"a": null, "b": [null, null], "c": "NaN"})");
  EXPECT_TRUE(parse_engine_json("not json").is_discarded());
}

// What the current engine, one without its runtime and Debian's old one make
// of the same failures: some mean the engine is too old for YouTube.
TEST(ChildProcessEngine, WordsFailuresByWhatTheEngineIs) {
  const std::string out_of_date = "Quorvane's downloader engine is out of date. Run start.command to update it.";
  const std::string unavailable = "That video is unavailable in this location or has been removed.";
  const std::string fallback =
      "YouTube did not provide a downloadable file for that selection. Try another quality or link.";
  const EngineProfile without_runtime{"2026.08.19", {}}, old{"2023.03.04", {}}, unknown{};
  // The same failure appears under several profiles. No formats from a current engine with its
  // runtime means that the video is unavailable, but from an old engine, or one without a runtime,
  // that the engine must be updated. An engine of unknown version is not blamed.
  const struct {
    const char* video_id;
    EngineProfile profile;
    std::string sentence;
  } cases[] = {
      {"NoFormats01", CURRENT_ENGINE, unavailable},
      {"NoFormats01", without_runtime, out_of_date},
      {"NoFormats01", old, out_of_date},
      {"NoFormats01", unknown, unavailable},
      {"Forbidden01", CURRENT_ENGINE, fallback},
      {"Forbidden01", old, out_of_date},
      {"NoRuntime01", CURRENT_ENGINE, out_of_date},  // the warning says why
      {"UsageError1", old, out_of_date},              // exit 2, no "ERROR:" line
      {"Colored0001", CURRENT_ENGINE, "That video is private and cannot be downloaded without its owner's access."},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(std::string(test.video_id) + " " + test.profile.version);
    // The profile is handed in, so each case is worded for the version in the table. The video id
    // tells the script which failure to play.
    ChildProcessEngine engine(std::string(QUORVANE_SUPPORT_DIR) + "/bin/yt-dlp",
                              ChildProcessEngine::known_profile(test.profile));
    // Both ways into the engine must word a failure alike, so each case runs as a look-up and as a
    // download.
    for (const bool download : {false, true}) {
      try {
        if (download) {
          engine.download(std::string("https://youtu.be/") + test.video_id, video_download_settings(720), {});
        } else {
          engine.look_up(std::string("https://youtu.be/") + test.video_id, LookupSettings{});
        }
        ADD_FAILURE() << "no failure";
      } catch (const std::exception& failure) {
        EXPECT_EQ(failure_of(failure).sentence, test.sentence) << failure.what();
      }
    }
  }
  // The engine's exit for a video its live filter refused: a refusal.
  ChildProcessEngine engine(std::string(QUORVANE_SUPPORT_DIR) + "/bin/yt-dlp");
  try {
    // The refusal is a FailureError that already holds its final sentence, so it is compared
    // directly instead of going through failure_of.
    engine.download("https://youtu.be/LiveStream1", video_download_settings(720), {});
    ADD_FAILURE() << "no refusal";
  } catch (const FailureError& refusal) {
    EXPECT_STREQ(refusal.what(), "Live and upcoming streams are not supported yet.");
  }
}

// The adapter against the engine stand-in: what a failed look-up carries.
TEST(ChildProcessEngine, TurnsEveryEngineFailureIntoAFailureWithItsText) {
  ChildProcessEngine engine(std::string(QUORVANE_SUPPORT_DIR) + "/bin/yt-dlp");
  // Two answers that are no failures: a plain record, and a JSON null, which comes back as null
  // and is left to the caller.
  EXPECT_EQ(engine.look_up("https://youtu.be/NoMetadata1", LookupSettings{})["id"], "NoMetadata1");
  EXPECT_TRUE(engine.look_up("https://youtu.be/NullRecord1", LookupSettings{}).is_null());

  // The first four have words that the adapter's callers can recognise. A crash and output that is
  // no JSON say nothing about the video, so both end in the general sentence.
  const struct {
    const char* video_id;
    std::string sentence;
  } failures[] = {
      {"PrivateVid1", "That video is private and cannot be downloaded without its owner's access."},
      {"Unavailabl1", "That video is unavailable in this location or has been removed."},
      {"BotCheck001", "YouTube asked for a sign-in check. Try again in a few minutes or update Quorvane's downloader engine."},
      {"Copyright01", "YouTube has restricted that video, so Quorvane cannot save it."},
      {"CrashEngine", "YouTube did not provide a downloadable file for that selection. Try another quality or link."},
      {"NotJson0001", "YouTube did not provide a downloadable file for that selection. Try another quality or link."},
  };
  for (const auto& test : failures) {
    SCOPED_TRACE(test.video_id);
    try {
      engine.look_up(std::string("https://youtu.be/") + test.video_id, LookupSettings{});
      ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& failure) {
      EXPECT_EQ(failure_of(failure).sentence, test.sentence) << failure.what();
    }
  }
  // A program that cannot be started is a system error, not an engine failure, so a caller can
  // tell the two apart.
  EXPECT_THROW(ChildProcessEngine("/nonexistent/yt-dlp").look_up("https://youtu.be/x", LookupSettings{}),
               std::system_error);
}

}  // namespace
}  // namespace quorvane

namespace quorvane {
namespace {

// The part that video and audio downloads share, as built for an engine of unknown version. QVDL,
// QVPP and QVDONE are the marks by which the output parser finds its lines. The post-processing
// template ends in "\r" because such an engine does not end those lines itself; the test for the
// current engine takes it off again.
std::vector<std::string> common_download_arguments() {
  return {"--ignore-config", "--no-colors", "-q", "--newline", "--progress",
          "--progress-template",
          "download:QVDL %(.{progress.status,progress.downloaded_bytes,progress.total_bytes,"
          "progress.total_bytes_estimate,progress.speed,progress.eta,info.format_id})j",
          "--progress-template", "postprocess:QVPP %(progress.{status,postprocessor})j\r",
          "--print", "after_move:QVDONE %(.{id,title,filepath})j", "--no-playlist", "--playlist-items", "1",
          "--break-match-filters", "!is_live & live_status!=?is_live & live_status!=?is_upcoming", "--socket-timeout", "30",
          "--retries", "5", "--fragment-retries", "5", "-N", "4", "--continue", "--no-overwrites",
          "--abort-on-unavailable-fragments", "--no-mtime", "--ffmpeg-location", "/opt/ffmpeg",
          "-P", "home:/h/Downloads/Quorvane", "-P", "temp:/h/Library/Caches/Quorvane/temp",
          "-o", "%(title).160B [%(id)s].%(ext)s"};
}

// Takes and returns a copy, so each call has settings of its own. The paths are the ones in the
// list above and are only passed on as text, so the folders need not exist.
DownloadSettings with_paths(DownloadSettings settings) {
  settings.ffmpeg_location = "/opt/ffmpeg";
  settings.finished_folder = "/h/Downloads/Quorvane";
  settings.partial_folder = "/h/Library/Caches/Quorvane/temp";
  return settings;
}

// True once `pid` is gone (or only a zombie waiting for its new parent).
bool ends_soon(pid_t pid) {
  // Up to 200 looks, 10 milliseconds apart, which makes about two seconds: a killed process may
  // need a moment to go.
  for (int i = 0; i < 200; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    // No text means that the stat file could not be read, so the process is gone. In that file the
    // state letter follows the command's closing bracket, so ") Z " marks a zombie.
    if (text.empty() || text.find(") Z ") != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// A hung engine has to be ended together with the processes it started, or they would run on after
// the failure was reported. The script writes its child's process id to a file, and the test
// follows that id after the look-up and after the download.
TEST(ChildProcessEngine, EndsAHungEngineAndItsChildrenAtItsTimeLimit) {
  const TempFolder temp;
  const std::string pid_file = (temp.path() / "stuck.pid").string();
  ::setenv("QUORVANE_STUCK_PID_FILE", pid_file.c_str(), 1);
  ChildProcessEngine engine(std::string(QUORVANE_SUPPORT_DIR) + "/stuck_engine/yt-dlp");
  // Gives 0 when the file is missing or holds no number.
  const auto grandchild = [&] {
    std::ifstream in(pid_file);
    pid_t pid = 0;
    in >> pid;
    return pid;
  };

  LookupSettings lookup;
  lookup.time_limit = std::chrono::milliseconds(300);
  try {
    engine.look_up("https://youtu.be/x", lookup);
    ADD_FAILURE() << "the look-up returned";
  } catch (const FailureError& failure) {
    EXPECT_STREQ(failure.what(), "YouTube did not answer in time. Try again in a moment.");
  }
  // Needed before the next line: for 0 there is no stat file, so ends_soon would report success
  // without any process having been seen.
  ASSERT_GT(grandchild(), 0);
  EXPECT_TRUE(ends_soon(grandchild()));

  DownloadSettings download = video_download_settings(720);
  // Limits the silence, not the whole duration. The sentence below speaks of 10 minutes all the
  // same, since its text is fixed and not made from this value.
  download.silence_limit = std::chrono::milliseconds(300);
  int progress_lines = 0;
  try {
    engine.download("https://youtu.be/x", download, {[&](const Json&) { ++progress_lines; }, nullptr});
    ADD_FAILURE() << "the download returned";
  } catch (const FailureError& failure) {
    EXPECT_STREQ(failure.what(),
                 "The download stalled: nothing arrived for 10 minutes. Try again; it continues where it stopped.");
  }
  // The engine did report once before it fell silent, so the limit also applies to a download that
  // has already begun.
  EXPECT_EQ(progress_lines, 1);
  EXPECT_TRUE(ends_soon(grandchild()));
}

// The child writes 40,000,000 bytes and the cap is 16 << 20 = 16,777,216. The rest is read and
// thrown away: if reading stopped at the cap, the child would block on a full pipe and not reach
// its normal end.
TEST(ChildProcess, KeepsAtMostTheCapOfAChattyChildsOutput) {
  const ChildResult result = run_child({"/usr/bin/head", "-c", "40000000", "/dev/zero"}, ChildOutput{});
  EXPECT_EQ(result.exit_status, 0);  // read to its end, the rest dropped
  EXPECT_EQ(result.output.size(), ChildOutput{}.max_collected);
  EXPECT_EQ(ChildOutput{}.max_collected, 16u << 20);
}

TEST(ChildProcess, AWaitingChildTakesItsInputLaterOrIsEndedUnused) {
  // cat ends only when its input does, so it stays waiting as long as nothing is sent.
  auto cat = std::make_unique<WaitingChild>(std::vector<std::string>{"/bin/cat"});
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(cat->is_waiting());
  // Ownership goes over with the move: run_child sends the input, closes it and collects the
  // output, and the waiting child is used up.
  const ChildResult echoed = run_child(std::move(cat), "one\ntwo\n", ChildOutput{});
  EXPECT_EQ(echoed.exit_status, 0);
  EXPECT_EQ(echoed.output, "one\ntwo\n");

  const TempFolder temp;
  const std::string pid_file = (temp.path() / "waiting.pid").string();
  // $$ is the shell's own process id, and exec lets sleep take over that process, so the id in the
  // file is the one to watch. 30 seconds is far longer than ends_soon waits, so the process cannot
  // pass by ending on its own.
  auto unused = std::make_unique<WaitingChild>(
      std::vector<std::string>{"/bin/sh", "-c", "echo $$ > '" + pid_file + "'; exec sleep 30"});
  pid_t pid = 0;
  for (int i = 0; i < 200 && pid == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream(pid_file) >> pid;
  }
  ASSERT_GT(pid, 0);
  // Destroying a waiting child that was not used must end its process.
  unused.reset();
  EXPECT_TRUE(ends_soon(pid));

  // One that ended before its input came: run, it just reports its end.
  auto gone = std::make_unique<WaitingChild>(std::vector<std::string>{"/bin/sh", "-c", "exit 3"});
  for (int i = 0; i < 200 && gone->is_waiting(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(gone->is_waiting());
  // 300,000 bytes are more than a pipe usually holds, so the write meets a reader that has gone.
  // That must neither stop the test program nor hide the child's own status, 3.
  EXPECT_EQ(run_child(std::move(gone), std::string(300000, 'x'), ChildOutput{}).exit_status, 3);
}

TEST(EngineConfiguration, IsReadBackAsTheSameArguments) {
  // Each entry has something a shell-like reader would change if it were not quoted: spaces, both
  // kinds of quotes, a leading #, a backslash, a carriage return, an empty argument, non-ASCII
  // bytes, a variable and backquotes.
  const std::vector<std::string> arguments = {
      "plain", "two words", "it's", "say \"hi\"", "#no comment", "back\\slash", "line\r",
      "%(title).160B [%(id)s].%(ext)s", "", "caf\xC3\xA9", "$HOME `x`"};
  // Read as the engine reads its configuration: Python's shlex, comments on.
  auto reader = std::make_unique<WaitingChild>(std::vector<std::string>{
      "/usr/bin/python3", "-c",
      "import json, shlex, sys; print(json.dumps(shlex.split(sys.stdin.read(), comments=True)))"});
  const ChildResult read = run_child(std::move(reader), engine_configuration(arguments), ChildOutput{});
  // Stops here if Python failed, because its output would then be no JSON to parse.
  ASSERT_EQ(read.exit_status, 0);
  EXPECT_EQ(Json::parse(read.output), Json(arguments));
}

// An engine can be started before it is known what to download; its options then follow through
// standard input. The script records its arguments and its input, which shows for each download
// whether the waiting engine or a new one did the work.
TEST(ChildProcessEngine, ADownloadFromARecordTakesTheEngineStartedAhead) {
  const TempFolder temp;
  ::setenv("QUORVANE_RECORD_DIR", temp.path().c_str(), 1);
  ChildProcessEngine engine(std::string(QUORVANE_SUPPORT_DIR) + "/recording_engine/yt-dlp");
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
  // The waiting engine's command line only says to read a configuration from "-", standard input.
  // The real options appear in the input, quoted by engine_configuration.
  EXPECT_EQ(recorded("arguments"), "--ignore-config\n--config-locations\n-\n");
  EXPECT_EQ(recorded("input"), engine_configuration(download_arguments(from_record, link)));

  // Taken: the next download starts an engine of its own.
  ASSERT_TRUE(engine.download(link, from_record, {}));
  // The same download once more, now with the full arguments on the command line: the waiting
  // engine was used up and not replaced by itself.
  EXPECT_EQ(recorded("arguments"), lines(download_arguments(from_record, link)));
  ::unsetenv("QUORVANE_RECORD_DIR");
}

TEST(ChildProcess, TellsOnceForEachSilentStretch) {
  ChildOutput output;
  int told = 0;
  std::vector<std::string> lines;
  // Each silent stretch lasts 500 milliseconds, more than three times this notice, yet counts
  // once. A line starts the wait anew, so two stretches give 2; "two" and "three" come together
  // with no silence between them.
  output.quiet_notice = std::chrono::milliseconds(150);
  output.on_quiet = [&] { ++told; };
  output.on_output_line = [&](std::string_view line) { lines.emplace_back(line); };
  // Silent, a line, silent again, a line at once, then the end.
  const ChildResult result =
      run_child({"/bin/sh", "-c", "sleep 0.5; echo one; sleep 0.5; echo two; echo three"}, output);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(told, 2);
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three"}));
}

// The video and audio lists differ only behind the common part: the format choice, the conversion
// and what is embedded. Sources that begin with a dash, such as "-oops", stay behind "--".
TEST(DownloadArguments, ArePinnedForBothModes) {
  std::vector<std::string> video = common_download_arguments();
  video.insert(video.end(), {"-f", "bv+ba/b", "-S", "res:720,vcodec:h264,acodec:aac",
                             "--merge-output-format", "mp4", "--embed-metadata", "--", "https://youtu.be/x"});
  EXPECT_EQ(download_arguments(with_paths(video_download_settings(720)), "https://youtu.be/x"), video);

  std::vector<std::string> audio = common_download_arguments();
  audio.insert(audio.end(), {"-f", "bestaudio/best", "-x", "--audio-format", "mp3", "--audio-quality", "192K",
                             "--embed-metadata", "--embed-thumbnail", "--", "-oops"});
  EXPECT_EQ(download_arguments(with_paths(audio_download_settings(192)), "-oops"), audio);

  // The current engine: its runtime named, and its post-processing lines end by themselves.
  std::vector<std::string> current = download_arguments(with_paths(audio_download_settings(192)), "-oops", CURRENT_ENGINE);
  std::vector<std::string> expected = audio;
  // The one difference inside the common part: the current engine ends its post-processing lines
  // itself, so the "\r" goes.
  std::replace(expected.begin(), expected.end(), std::string("postprocess:QVPP %(progress.{status,postprocessor})j\r"),
               std::string("postprocess:QVPP %(progress.{status,postprocessor})j"));
  expected.insert(std::find(expected.begin(), expected.end(), "--socket-timeout"), {"--js-runtimes", "deno:/rt/deno"});
  expected.insert(expected.begin() + 2, "--no-update");
  EXPECT_EQ(current, expected);
  // No runtime found: nothing named.
  EXPECT_EQ(download_arguments(with_paths(audio_download_settings(192)), "u", EngineProfile{"2026.08.19", {}}),
            [&] {
              // Erasing from "--js-runtimes" up to "--socket-timeout" removes the option and its
              // value, two entries. "--no-update" stays, as it depends on the version alone.
              auto without = expected;
              without.erase(std::find(without.begin(), without.end(), "--js-runtimes"),
                            std::find(without.begin(), without.end(), "--socket-timeout"));
              without.back() = "u";
              return without;
            }());

  // From a look-up's record: the record's file instead of the link.
  DownloadSettings from_record = with_paths(video_download_settings(720));
  from_record.info_record_file = "/cache/records/x.info.json";
  std::vector<std::string> loaded = video;
  // Removes the last two entries, "--" and the link, since a download from a record names its file
  // through an option instead.
  loaded.erase(loaded.end() - 2, loaded.end());
  loaded.insert(loaded.end(), {"--load-info-json", "/cache/records/x.info.json"});
  EXPECT_EQ(download_arguments(from_record, "https://youtu.be/x"), loaded);
}

TEST(EngineProfile, VersionsDecideWhatTheEngineIsTold) {
  // Each ability begins at its own version, so the columns turn true one after another: no-update
  // by 2023.03.04, line ends by 2023.06.21, runtimes by 2025.11.12. Parts are compared as numbers:
  // 2026.8 is below 2026.08.19 because the third part is absent, though as text it would be above.
  // An empty or unreadable version can do nothing.
  const struct {
    std::string version;
    bool js_runtimes, ends_lines, up_to_date, no_update;
  } cases[] = {
      {"2022.11.11", false, false, false, false},
      {"2023.03.04", false, false, false, true},
      {"2023.06.21", false, true, false, true},
      {"2025.11.12", true, true, false, true},
      {"2026.08.19", true, true, true, true},
      {"2026.08.19.232744", true, true, true, true},  // a nightly
      {"2027.01.02", true, true, true, true},
      {"", false, false, false, false},
      {"garbage", false, false, false, false},
      {"2026.8", true, true, false, true},  // a shorter version is below the same with more parts
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.version);
    const EngineProfile profile{test.version, {}};
    EXPECT_EQ(profile.takes_js_runtimes(), test.js_runtimes);
    EXPECT_EQ(profile.ends_postprocess_lines(), test.ends_lines);
    EXPECT_EQ(profile.is_up_to_date(), test.up_to_date);
    EXPECT_EQ(profile.takes_no_update(), test.no_update);
  }
}

TEST(EngineProfile, ChoosesDenoFromTwoPointThreeElseNodeFromTwentyTwo) {
  // Only the program's own version is taken, not those of v8 and typescript on the lines after it.
  // A leading "v" is dropped, and text without a version gives an empty string.
  EXPECT_EQ(runtime_version("deno 2.9.6 (stable, release, x86_64-unknown-linux-gnu)\nv8 14.0\ntypescript 5.9"), "2.9.6");
  EXPECT_EQ(runtime_version("v22.3.0\n"), "22.3.0");
  EXPECT_EQ(runtime_version("command not found"), "");
  const std::filesystem::path deno = "/rt/deno", node = "/usr/bin/node";
  const auto chosen = [&](std::string_view deno_says, std::string_view node_says) {
    const auto runtime = choose_js_runtime(deno, deno_says, node, node_says);
    return runtime ? runtime->name + " " + runtime->version : std::string("none");
  };
  // Deno wins at 2.3.0 even when a suitable Node is there; one step lower, at 2.2.9, Node 22 is
  // chosen. With Deno 1.46.3 and Node 20 both are too old and there is no runtime.
  EXPECT_EQ(chosen("deno 2.3.0 (stable)", "v22.0.0"), "deno 2.3.0");
  EXPECT_EQ(chosen("deno 2.2.9 (stable)", "v22.0.0"), "node 22.0.0");
  EXPECT_EQ(chosen("deno 1.46.3 (stable)", "v20.20.2"), "none");
  EXPECT_EQ(chosen("", "v24.1.0"), "node 24.1.0");
  // No program found at all: the missing paths must give an empty result.
  EXPECT_FALSE(choose_js_runtime(std::nullopt, "", std::nullopt, ""));
}

TEST(EngineOutput, ReadsMarkedLinesAndIgnoresTheRest) {
  // The "progress." and "info." prefixes are taken off the keys, and keys the engine left out stay
  // absent. The mark must open the line in capitals and be followed by a JSON object. A line that
  // is cut short, no object or not valid text gives nothing instead of an exception, as do 100,000
  // opening braces, which must not exhaust the stack.
  const struct {
    std::string line;
    std::string kind;  // "progress", "postprocess", "done" or "" for nothing
    std::string record;
  } cases[] = {
      {R"(QVDL {"progress.status": "downloading", "progress.downloaded_bytes": 1024, )"
       R"("progress.total_bytes_estimate": 3647420.0, "progress.speed": 524288.5, "progress.eta": 6, "info.format_id": "1"})",
       "progress",
       R"({"status": "downloading", "downloaded_bytes": 1024, "total_bytes_estimate": 3647420.0, "speed": 524288.5, "eta": 6, "format_id": "1"})"},
      {R"(QVDL {"progress.status": "finished", "progress.downloaded_bytes": 50632, "progress.total_bytes": 50632})",
       "progress", R"({"status": "finished", "downloaded_bytes": 50632, "total_bytes": 50632})"},
      {R"(QVPP {"status": "started", "postprocessor": "Merger"})", "postprocess",
       R"({"status": "started", "postprocessor": "Merger"})"},
      {R"(QVDONE {"id": "dQw4w9WgXcQ", "title": "Caf\u00e9"})", "done", R"({"id": "dQw4w9WgXcQ", "title": "Café"})"},
      {R"(QVDL {"progress.status": "downloa)", "", ""},  // cut short
      {R"(QVDL ["not", "an", "object"])", "", ""},
      {R"(QVDL null)", "", ""},
      {R"(qvdl {"progress.status": "finished"})", "", ""},
      {R"([download] Destination: x.mp4)", "", ""},
      {"", "", ""},
      {"QVDONE " + std::string(100000, '{'), "", ""},
      {"\xff\xfe QVPP", "", ""},
  };
  for (const auto& test : cases) {
    // Cut to 80 characters so that the line of 100,000 braces does not flood the report.
    SCOPED_TRACE(test.line.substr(0, 80));
    const auto event = parse_engine_line(test.line);
    // Both stay empty when the line gave no event, which is what the table holds for ignored
    // lines.
    std::string kind, record;
    if (event) {
      std::visit(
          [&](const auto& e) {
            using T = std::decay_t<decltype(e)>;
            // The third name is reached by elimination: whatever is neither progress nor
            // post-processing counts as "done", so another event type would be reported under that
            // name too.
            kind = std::is_same_v<T, ProgressEvent> ? "progress" : std::is_same_v<T, PostprocessEvent> ? "postprocess" : "done";
            record = to_json_text(e.record);
          },
          *event);
    }
    EXPECT_EQ(kind, test.kind);
    EXPECT_EQ(record, test.record);
  }
}

}  // namespace
}  // namespace quorvane
