#include "engine/engine_failure.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "common/failure.h"
#include "common/file_reading.h"
#include "common/line_splitter.h"
#include "common/sentences.h"
#include "engine/error_wording.h"

namespace quorvane {
namespace {

const EngineProfile CURRENT_ENGINE{"2026.08.19", JsRuntime{"deno", "/rt/deno", "2.9.6"}};

// An engine run that ended, as the adapter sees it.
struct EndedRun {
  ChildResult result;
  EngineErrorText errors;
};

// How the engine stand-in fails for `video_id`: its fixture's standard error,
// cut into lines as a pipe delivers it (at "\n" and "\r"), and its exit
// status (1 unless the fixture gives one).
EndedRun stand_in_failure(const std::string& video_id) {
  const std::filesystem::path fixtures = QUORVANE_ENGINE_FIXTURES;
  EndedRun run;
  LineSplitter lines(true, ChildOutput{}.max_line, [&](std::string_view line) { run.errors.take_line(line); });
  lines.feed(read_whole_file(fixtures / (video_id + ".stderr")).value_or(""));
  lines.finish();
  const auto status = read_whole_file(fixtures / (video_id + ".status"));
  run.result.exit_status = status ? std::stoi(*status) : 1;
  return run;
}

// The sentence a download shows for the run; "" when it did not fail.
std::string sentence_for(const EndedRun& run, const EngineProfile& profile) {
  try {
    throw_if_engine_failed(run.result, run.errors, profile);
    return "";
  } catch (const std::exception& failure) {
    return failure_of(failure).sentence;
  }
}

// What the current engine, one without its runtime, Debian's old one and one
// of unknown version make of the same failures: some mean the engine is too
// old for YouTube.
TEST(EngineFailure, WordsTheEnginesFailureByWhatTheEngineIs) {
  const std::string out_of_date(sentences::ENGINE_OUT_OF_DATE.text);
  const std::string unavailable = "That video is unavailable in this location or has been removed.";
  const std::string is_private = "That video is private and cannot be downloaded without its owner's access.";
  const std::string quality_gone(sentences::QUALITY_GONE.text);
  const std::string refused = "YouTube refused the download. Try again in a moment.";
  const EngineProfile without_runtime{"2026.08.19", {}}, old{"2023.03.04", {}}, unknown{};
  const struct {
    const char* video_id;
    EngineProfile profile;
    std::string sentence;
  } cases[] = {
      {"NoFormats01", CURRENT_ENGINE, quality_gone},
      {"NoFormats01", without_runtime, out_of_date},
      {"NoFormats01", old, out_of_date},
      {"NoFormats01", unknown, quality_gone},
      {"Forbidden01", CURRENT_ENGINE, refused},
      {"Forbidden01", old, out_of_date},
      {"NoRuntime01", CURRENT_ENGINE, std::string(sentences::CHECK_NOT_SOLVED.text)},  // the warning says why
      {"UsageError1", old, out_of_date},              // exit 2, no "ERROR:" line
      {"Colored0001", CURRENT_ENGINE, is_private},
      {"PrivateVid1", unknown, is_private},
      {"PrivateVid1", old, is_private},  // no symptom of age
      {"Unavailabl1", unknown, unavailable},
      {"BotCheck001", unknown,
       "YouTube asked Quorvane to sign in to confirm it is not a bot. Use your browser's sign-in, then try again."},
      {"Copyright01", unknown, "YouTube has restricted that video, so Quorvane cannot save it."},
      {"SilentExit0", CURRENT_ENGINE, ""},  // exit 0: whether a file came is the download's business
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(std::string(test.video_id) + " " + test.profile.version);
    EXPECT_EQ(sentence_for(stand_in_failure(test.video_id), test.profile), test.sentence);
  }
}

// A limit's sentence wins over whatever the engine wrote; a crash is worded
// by the engine's text when it left one.
TEST(EngineFailure, LimitsAndSignalsHaveTheirOwnEnds) {
  const std::string is_private = "That video is private and cannot be downloaded without its owner's access.";
  const struct {
    const char* video_id;  // whose text the engine left, "" for none
    ChildResult result;
    std::string sentence;
  } cases[] = {
      {"", {.signal = SIGKILL},
       "YouTube did not provide a downloadable file for that selection. Try another quality or link."},
      {"PrivateVid1", {.signal = SIGKILL}, is_private},
      {"PrivateVid1", {.signal = SIGKILL, .stopped_by = ChildLimit::Time},
       "YouTube did not answer in time. Try again in a moment."},
      {"PrivateVid1", {.signal = SIGKILL, .stopped_by = ChildLimit::Silence},
       "The download stalled: nothing arrived for 10 minutes. Try again; it continues where it stopped."},
      {"PrivateVid1", {.exit_status = 0}, ""},  // errors written on the way to a success
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(std::string(test.video_id) + " " + test.sentence);
    EndedRun run = *test.video_id ? stand_in_failure(test.video_id) : EndedRun{};
    run.result = test.result;
    EXPECT_EQ(sentence_for(run, CURRENT_ENGINE), test.sentence);
  }
}

}  // namespace
}  // namespace quorvane
