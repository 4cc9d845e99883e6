// Downloads end to end through the HTTP API, with the real engine and ffmpeg
// fetching local media that the engine stand-in puts in place of YouTube's.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <thread>
#include <utility>

#include "common/json_text.h"
#include "common/sentences.h"
#include "support/current_engine.h"
#include "support/download_client.h"
#include "support/engine_gate.h"
#include "support/engine_server.h"
#include "support/eventually.h"
#include "support/local_media.h"
#include "support/raw_http.h"
#include "support/server_process.h"
#include "support/temp_folder.h"

namespace quorvane::testing {
namespace {

namespace fs = std::filesystem;

// How the engine stand-in runs the engine: held after each finished stream
// and post-processing start until the test lets it go (`gate`), so that every
// state is seen by a poll however late on a loaded machine; or straight
// through, started with its link on its command line (none waits ahead).
enum class Steps { Held, Straight };

// A server whose engine fetches from `media`.
struct DownloadServer {
  TempFolder home;
  EngineGate gate;  // outlives the server: an engine held at its end goes on
  RunningServer server;
  explicit DownloadServer(const LocalMedia& media, Steps steps = Steps::Held)
      : server(home.path(), {},
               {{"QUORVANE_TEST_MEDIA_URL", media.url_template()},
                steps == Steps::Held ? gate.setting() : std::pair<std::string, std::string>{
                                                             "QUORVANE_ENGINE_EVENT_PAUSE", "0"}}) {}
  fs::path downloads() const { return home.path() / "Downloads" / "Quorvane"; }
};

// Gives lines such as "downloading 70.0 Downloading the audio track". The percent is printed as
// JSON, so a whole 0 stays "0" while a fraction keeps its ".0"; the expected lists depend on that.
std::string summary(const Json& record) {
  return record["status"].get<std::string>() + " " + to_json_text(record["percent"]) + " " +
         record["detail"].get<std::string>();
}

// The state a job must show while the engine holds at a step: after the
// n-th stream's end, or at a post-processing step by the engine's name for
// it (any other: `other_step`).
struct HeldStates {
  std::vector<std::string> after_stream;
  std::map<std::string, std::string> steps;
  std::string other_step;

  // For the engine's line `line`; `streams` counts the streams ended so far.
  std::string at(const std::string& line, int& streams) const {
    const auto brace = line.find('{');
    const Json record = brace == std::string::npos ? Json() : Json::parse(line.substr(brace), nullptr, false);
    if (record.is_object() && record.value("progress.status", Json()) == "finished") {
      ++streams;
      if (streams <= static_cast<int>(after_stream.size())) return after_stream[streams - 1];
      return "no state for the end of stream " + std::to_string(streams);
    }
    if (record.is_object() && record.value("status", Json()) == "started" && record.contains("postprocessor")) {
      const auto named = steps.find(record["postprocessor"].get<std::string>());
      return named != steps.end() ? named->second : other_step;
    }
    return "no state for the line " + line;
  }
};

// Follows the job as follow_job does, and lets each step the engine holds at
// go once the job shows the state `held` gives for it. A state that never
// comes fails the test, and the step is let go all the same.
std::vector<Json> follow_held_job(int port, const std::string& job_id, EngineGate& gate, const HeldStates& held) {
  std::vector<Json> states;
  std::optional<EngineGate::Step> step;
  std::string wanted;
  int streams = 0;
  // Only bound a failing test: a loaded machine may take long over a step.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
  auto step_deadline = deadline;
  while (std::chrono::steady_clock::now() < deadline) {
    const Json record = Json::parse(get(port, "/api/jobs/" + job_id).body);
    if (states.empty() || record != states.back()) states.push_back(record);
    if (record["status"] == "done" || record["status"] == "error" || record["status"] == "cancelled") break;
    if (!step && (step = gate.waiting())) {
      wanted = held.at(step->line, streams);
      step_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    }
    if (step && summary(record) != wanted && std::chrono::steady_clock::now() > step_deadline) {
      ADD_FAILURE() << "held after " << step->line.substr(0, step->line.find_last_not_of("\r\n") + 1)
                    << " the job showed \"" << summary(record) << "\", not \"" << wanted << "\"";
      gate.release(*step);
      step.reset();
    }
    if (step && summary(record) == wanted) {
      gate.release(*step);
      step.reset();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return states;
}

// Turns polled states into a list that does not depend on how often they were polled: a state seen
// five times in a row gives one line.
std::vector<std::string> summaries(const std::vector<Json>& states) {
  std::vector<std::string> out;
  for (const Json& record : states) {
    // Said only when the engine is silent for seconds before its first
    // progress: on a loaded machine it may be.
    if (record["status"] == "queued" && record["detail"] == "Waiting for YouTube") continue;
    // A detail with "/s" in it is taken to show a transfer speed.
    if (record["detail"].get<std::string>().find("/s") != std::string::npos ||
        record["detail"] == "Downloading the selected quality") {
      // Byte progress: its figures depend on timing; keep one line per run of them.
      const std::string line = record["status"].get<std::string>() + " <progress>";
      // Only the line just before is compared, so progress that resumes after another state gets a
      // line of its own, as with the second stream of a merged video.
      if (out.empty() || out.back() != line) out.push_back(line);
      continue;
    }
    const std::string line = summary(record);
    if (out.empty() || out.back() != line) out.push_back(line);
  }
  return out;
}

// Equal values are allowed, since two polls may see the same state; only a step back fails.
void expect_forward_only(const std::vector<Json>& states) {
  double last = 0;
  for (const Json& record : states) {
    const double percent = record["percent"].get<double>();
    EXPECT_GE(percent, last) << to_json_text(record);
    last = percent;
  }
}

// What a job of each mode shows at each step: a single-file video counts
// its one stream as the picture, and waits at 70 for a sound that never comes.
const std::string FINISHING = "processing 97.0 Finishing and tagging the file";
const HeldStates AUDIO_STATES{.after_stream = {"processing 94.0 Converting to MP3"},
                              // The stream's repair comes first, as part of the conversion.
                              .steps = {{"FixupM4a", "processing 97.0 Converting to MP3"},
                                        {"ExtractAudio", "processing 97.0 Converting to MP3"}},
                              .other_step = FINISHING};
const HeldStates VIDEO_STATES{.after_stream = {"downloading 70.0 Downloading the audio track",
                                               "processing 94.0 Merging picture and sound"},
                              .steps = {{"Merger", "processing 97.0 Merging picture and sound"}},
                              .other_step = FINISHING};

TEST(Download, AVideoJobMergesTwoStreamsIntoAnMp4) {
  const LocalMedia media(0.05);
  DownloadServer setup(media);
  const int port = setup.server.port();
  const std::string job = start_download(port, "DashVideo01", "video", 720,
                                R"({"id": "DashVideo01", "title": "Dash clip", "channel": "Local", "thumbnail": ""})");
  const std::vector<Json> states = follow_held_job(port, job, setup.gate, VIDEO_STATES);
  expect_forward_only(states);
  // The audio stream is small: its byte progress may come and go between two polls.
  std::vector<std::string> lines = summaries(states);
  const auto second_stream = std::find(lines.begin(), lines.end(), "downloading 70.0 Downloading the audio track");
  if (second_stream != lines.end() && second_stream + 1 != lines.end() && *(second_stream + 1) == "downloading <progress>") {
    lines.erase(second_stream + 1);
  }
  // On a busy machine the first stream may also end between two polls.
  if (lines.size() > 1 && lines[1] != "downloading <progress>") lines.insert(lines.begin() + 1, "downloading <progress>");
  EXPECT_EQ(lines,
            (std::vector<std::string>{"queued 0 Preparing download", "downloading <progress>",
                                      "downloading 70.0 Downloading the audio track",
                                      "processing 94.0 Merging picture and sound",
                                      "processing 97.0 Merging picture and sound",
                                      "processing 97.0 Finishing and tagging the file",
                                      "done 100.0 " + std::string(sentences::SAVED)}));
  const std::string filename = "DashVideo01 [DashVideo01].mp4";
  EXPECT_EQ(states.back()["filename"], filename);
  ASSERT_TRUE(fs::is_regular_file(setup.downloads() / filename));

  const Json streams = probe_media(setup.downloads() / filename)["streams"];
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_EQ(streams[0]["codec_type"], "video");
  EXPECT_LE(streams[0]["height"].get<int>(), 720);
  EXPECT_EQ(streams[0]["height"], 360);
  EXPECT_EQ(streams[1]["codec_type"], "audio");

  const Json entry = history_items(port)[0];
  std::vector<std::string> keys;
  for (const auto& [key, value] : entry.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"title", "channel", "thumbnail", "filename", "mode", "quality",
                                            "qualityLabel", "completedAt", "url"}));
  EXPECT_EQ(entry["url"], "https://www.youtube.com/watch?v=DashVideo01");
  EXPECT_EQ(entry["title"], "Dash clip");
  EXPECT_EQ(entry["filename"], filename);
  EXPECT_EQ(entry["qualityLabel"], "720p");
}

TEST(Download, AnAudioJobMakesATaggedMp3AtTheChosenBitrate) {
  const LocalMedia media(0.05);
  DownloadServer setup(media);
  const int port = setup.server.port();
  const std::string job = start_download(port, "DashVideo01", "audio", 192);
  const std::vector<Json> states = follow_held_job(port, job, setup.gate, AUDIO_STATES);
  expect_forward_only(states);
  EXPECT_EQ(summaries(states), (std::vector<std::string>{"queued 0 Preparing download", "downloading <progress>",
                                                         "processing 94.0 Converting to MP3",
                                                         "processing 97.0 Converting to MP3",
                                                         "processing 97.0 Finishing and tagging the file",
                                                         "done 100.0 " + std::string(sentences::SAVED)}));
  const std::string filename = "DashVideo01 [DashVideo01].mp3";
  EXPECT_EQ(states.back()["filename"], filename);
  const Json info = probe_media(setup.downloads() / filename);
  EXPECT_EQ(info["format"]["format_name"], "mp3");
  EXPECT_EQ(info["streams"][0]["codec_name"], "mp3");
  EXPECT_EQ(info["streams"][0]["bit_rate"], "192000");
  EXPECT_EQ(info["format"]["tags"]["title"], "DashVideo01");
  const Json entry = history_items(port)[0];
  EXPECT_EQ(entry["title"], "DashVideo01");  // no metadata: the engine's title
  EXPECT_EQ(entry["channel"], "YouTube");
  EXPECT_EQ(entry["qualityLabel"], "192 kbps");
}

TEST(Download, ASingleFileVideoWaitsAt70UntilPostProcessing) {
  const LocalMedia media(0.05);
  DownloadServer setup(media);
  const int port = setup.server.port();
  const std::vector<Json> states =
      follow_held_job(port, start_download(port, "ProgVideo01", "video", 1080), setup.gate, VIDEO_STATES);
  expect_forward_only(states);
  const auto lines = summaries(states);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[lines.size() - 2], "processing 97.0 Finishing and tagging the file");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "downloading 70.0 Downloading the audio track"), lines.end());
  // One file: nothing is merged.
  for (const std::string& line : lines) EXPECT_EQ(line.find("Merging"), std::string::npos) << line;
  EXPECT_EQ(lines.back(), "done 100.0 " + std::string(sentences::SAVED));
  EXPECT_TRUE(fs::is_regular_file(setup.downloads() / "ProgVideo01 [ProgVideo01].mp4"));
}

TEST(Download, FailuresEndTheJobWithASentenceAndNoHistory) {
  const LocalMedia media;
  DownloadServer setup(media);
  setup.gate.open();  // relayed as the downloads above, with no step to see
  const int port = setup.server.port();
  const struct {
    const char* video_id;
    std::string sentence;
  } cases[] = {
      // The local media server answers 404: it was reached, and the video is not there.
      {"Missing0001", "That video is unavailable in this location or has been removed."},
      {"PrivateVid1", "That video is private and cannot be downloaded without its owner's access."},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.video_id);
    const std::vector<Json> states = follow_job(port, start_download(port, test.video_id, "video", 720));
    const Json& last = states.back();
    EXPECT_EQ(last["status"], "error");
    EXPECT_EQ(last["detail"], "Download stopped");
    EXPECT_EQ(last["error"], test.sentence);
    EXPECT_FALSE(last.contains("filename"));
    // The failure keeps the percent the job had: a new job's 0 when it
    // failed before the first poll (nothing holds the job that short).
    EXPECT_EQ(last["percent"], states.size() > 1 ? states[states.size() - 2]["percent"] : Json(0));
  }
  EXPECT_EQ(history_items(port), Json::array());
}

TEST(Download, EightAtOnceAllFinishWithTheirOwnFiles) {
  const LocalMedia media;
  const DownloadServer setup(media, Steps::Straight);
  const int port = setup.server.port();
  std::vector<std::string> jobs;
  for (int i = 1; i <= 8; ++i) jobs.push_back(start_download(port, "DashCopy" + std::to_string(100 + i), "video", 360));
  for (const std::string& job : jobs) EXPECT_EQ(follow_job(port, job).back()["status"], "done");
  const Json items = history_items(port);
  EXPECT_EQ(items.size(), 8u);
  for (int i = 1; i <= 8; ++i) {
    const std::string name = "DashCopy" + std::to_string(100 + i) + " [DashCopy" + std::to_string(100 + i) + "].mp4";
    EXPECT_TRUE(fs::is_regular_file(setup.downloads() / name)) << name;
  }
}

// Processes whose command line mentions `text`.
int processes_mentioning(const std::string& text) {
  int count = 0;
  // The comparison adds 1 for a match and 0 otherwise, so a process counts once however often the
  // text occurs in its command line.
  for (const auto& [pid, command] : process_files("cmdline")) count += command.find(text) != std::string::npos;
  return count;
}

TEST(Download, ControlCEndsTheEngineToo) {
  const LocalMedia slow_media(1.0);
  DownloadServer setup(slow_media, Steps::Straight);
  const int port = setup.server.port();
  const std::string job = start_download(port, "DashVideo01", "video", 720);
  const std::string marker = slow_media.url("DashVideo01");
  // Every answer held back 1 s: the engine runs for seconds once seen.
  ASSERT_TRUE(eventually([&] { return processes_mentioning(marker) > 0; }));
  setup.server.process().signal(SIGINT);
  EXPECT_EQ(setup.server.process().wait(std::chrono::seconds(60)), 0);
  EXPECT_EQ(processes_mentioning(marker), 0);
}

// What a user gets from the set-up: the current engine (behind the stand-in,
// for the local media) and deno only in Quorvane's runtime folder, and PATH as
// an app opened from the desktop has it.
TEST(Download, TheCurrentEngineAndDenoFromTheRuntimeFolderSaveAVideoAndAnMp3) {
  if (!test_deno()) GTEST_SKIP() << TEST_DENO_ABSENT;
  const LocalMedia media(0.05);
  // An empty result means that the current engine is not installed here, so the test is skipped
  // rather than failed.
  const auto server = EngineServer::start("current", media);
  if (!server) GTEST_SKIP() << CURRENT_ENGINE_ABSENT;
  const int port = server->port();
  const Json status = Json::parse(get(port, "/api/engine").body);
  EXPECT_EQ(status["version"], "2026.08.19");
  EXPECT_EQ(status["upToDate"], true);
  // Searching backwards from position 0 can match only at the start, so this tests the prefix and
  // leaves the rest of the deno version open.
  EXPECT_EQ(status["jsRuntime"].get<std::string>().rfind("deno 2.", 0), 0u) << status;

  const std::vector<Json> video = follow_job(port, start_download(port, "DashVideo01", "video", 720));
  ASSERT_EQ(video.back()["status"], "done") << to_json_text(video.back());
  EXPECT_EQ(probe_media(server->downloads() / "DashVideo01 [DashVideo01].mp4")["streams"].size(), 2u);
  const std::vector<Json> audio = follow_job(port, start_download(port, "DashVideo01", "audio", 192));
  ASSERT_EQ(audio.back()["status"], "done") << to_json_text(audio.back());
  const Json mp3 = probe_media(server->downloads() / "DashVideo01 [DashVideo01].mp3")["streams"];
  // Ends the test here if the probe found no stream, before the first one is read.
  ASSERT_FALSE(mp3.empty());
  EXPECT_EQ(mp3[0]["codec_name"], "mp3");

  // Every download told the engine where its runtime is.
  int with_runtime = 0;
  for (const Json& call : server->engine_calls()) {
    // Each call is the list of arguments of one engine run; the runtime is the argument right
    // after this option.
    const auto named = std::find(call.begin(), call.end(), "--js-runtimes");
    // Counts a call only if the option has a value, that value is the deno in the runtime folder,
    // and "-J" is absent, which leaves out runs that only read a video's data.
    with_runtime += named != call.end() && named + 1 != call.end() &&
                    *(named + 1) == "deno:" + (server->runtime() / "deno").string() &&
                    std::find(call.begin(), call.end(), "-J") == call.end();
  }
  // One video and one audio download, so exactly two such calls; a download started without the
  // option would leave the count short.
  EXPECT_EQ(with_runtime, 2);
}

}  // namespace
}  // namespace quorvane::testing
