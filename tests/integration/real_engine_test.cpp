// The adapter against the real engines on local media, Debian's 2023 release
// and the current one: if an engine's output or options change in a way the
// adapter or inspection rely on, it shows here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "api/video_card_json.h"
#include "common/locations.h"
#include "downloads/download_worker.h"
#include "downloads/downloads.h"
#include "downloads/job_table.h"
#include "downloads/output_names.h"
#include "engine/child_process_engine.h"
#include "engine/engine_profile.h"
#include "engine/error_wording.h"
#include "history/history_store.h"
#include "lookup/inspection.h"
#include "lookup/lookup_records.h"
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

// An engine started ahead reads the link from a record on its standard
// input: the same card, and the same failure, as with the link given on its
// command line.
TEST_P(RealEngine, ALookUpByAnEngineStartedAheadAnswersAsWithTheLink) {
  const LocalMedia media;
  ChildProcessEngine ahead = adapter();
  ChildProcessEngine cold = adapter();
  const auto card = [](ChildProcessEngine& engine, const std::string& link) {
    return to_json_text(to_json(build_inspection(engine.look_up(link, LookupSettings{}), link)));
  };
  const auto failure = [](ChildProcessEngine& engine, const std::string& link) {
    try {
      engine.look_up(link, LookupSettings{});
    } catch (const EngineError& error) {
      return std::string(error.what());
    }
    return std::string("no failure");
  };
  const std::string link = media.url("DashVideo01.mpd"), missing = media.url("NoSuchVideo.mpd");
  ahead.prepare_look_up();  // and each look-up readies the next
  EXPECT_EQ(card(ahead, link), card(cold, link));
  const std::string cold_failure = failure(cold, missing);
  EXPECT_NE(cold_failure, "no failure");
  EXPECT_EQ(failure(ahead, missing), cold_failure);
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
  EXPECT_EQ(video->id, "DashVideo01");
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

// `value` with every address on `server` moved under "/expired/", where the
// media server refuses it, as the service does once a record's addresses
// have expired; the video's page keeps its own.
Json with_expired_addresses(const Json& value, const std::string& server, const std::string& key = "") {
  if (value.is_object()) {
    Json out = Json::object();
    for (const auto& [name, member] : value.items()) out[name] = with_expired_addresses(member, server, name);
    return out;
  }
  if (value.is_array()) {
    Json out = Json::array();
    for (const Json& item : value) out.push_back(with_expired_addresses(item, server));
    return out;
  }
  if (!value.is_string() || key == "webpage_url") return value;
  const std::string text = value.get<std::string>();
  return text.starts_with(server) ? Json(server + "expired/" + text.substr(server.size())) : value;
}

// What a download through the worker needs, in `where`, with the engine under test.
struct Application {
  Application(const Locations& where, Engine& engine, fs::path ffmpeg)
      : history(where.HISTORY_FILE),
        records(where.CACHE_DIR / "records"),
        services{engine, jobs, history, names, records, download_folders(where), std::move(ffmpeg)} {}

  // Runs a download of `link` to its end; returns the job's record.
  JobRecord download(const std::string& link, const std::string& video_id, MediaMode mode, long long quality) {
    const std::string id = new_job_id();
    jobs.enter_job(JobRecord{.id = id, .created_at = 1.0});
    download_worker(services, id, DownloadRequest{link, video_id, mode, quality, {}});
    return *jobs.copy_job(id);
  }

  JobTable jobs;
  HistoryStore history;
  OutputNames names;
  LookupRecords records;
  DownloadServices services;
};

TEST_P(RealEngine, ADownloadFromARecordWhoseAddressesExpiredTakesTheLink) {
  const LocalMedia media;
  const TempFolder where;
  const Locations locations = compute_locations(where.path() / "app", where.path() / "home");
  ChildProcessEngine engine(engine_->children, engine_->program, ChildProcessEngine::known_profile(engine_->profile),
                            download_folders(locations).working);
  Application application(locations, engine, "/usr/bin/ffmpeg");
  const std::string link = media.url("ProgVideo01.mp4");
  application.records.keep("ProgVideo01", with_expired_addresses(engine.look_up(link, LookupSettings{}), media.url("")),
                           VideoCard{});
  fs::create_directories(locations.HOME);
  engine.prepare_download();  // as a look-up does

  const JobRecord job = application.download(link, "ProgVideo01", MediaMode::Video, 240);
  ASSERT_EQ(job.status, JobStatus::Done) << job.error.value_or("");
  const Json mp4 = probe_media(locations.DOWNLOAD_DIR / *job.filename);
  EXPECT_EQ(mp4["streams"].size(), 2u);
  EXPECT_EQ(application.history.read_history().size(), 1u);
  EXPECT_FALSE(application.records.record_file("ProgVideo01"));  // it failed once: not used again
}

TEST_P(RealEngine, SavesIntoFoldersWhoseNamesTheEngineWouldExpand) {
  const LocalMedia media;
  const TempFolder where;
  // The engine expands "$HOME" (and "~" leading a path, "%PATH%" on Windows)
  // in the paths it is given, and an engine started ahead reads them quoted.
  const fs::path odd = where.path() / "$HOME ~ %PATH% it's";
  const Locations locations = compute_locations(odd / "app", odd / "~");
  fs::create_directories(locations.PROJECT_ROOT / "bin");
  for (const char* program : {"ffmpeg", "ffprobe"}) {
    fs::create_symlink(fs::path("/usr/bin") / program, locations.PROJECT_ROOT / "bin" / program);
  }
  fs::create_directories(locations.HOME);
  ChildProcessEngine engine(engine_->children, engine_->program, ChildProcessEngine::known_profile(engine_->profile),
                            download_folders(locations).working);
  Application application(locations, engine, locations.PROJECT_ROOT / "bin" / "ffmpeg");
  const std::string link = media.url("DashVideo01.mpd");
  // From a record (its file under the odd name too), in an engine started ahead; then from the link.
  application.records.keep("DashVideo01", engine.look_up(link, LookupSettings{}), VideoCard{});
  engine.prepare_download();
  const JobRecord from_record = application.download(link, "DashVideo01", MediaMode::Video, 360);
  ASSERT_EQ(from_record.status, JobStatus::Done) << from_record.error.value_or("");
  EXPECT_TRUE(application.records.record_file("DashVideo01"));  // it served: kept
  const JobRecord from_link = application.download(link, "DashVideo01", MediaMode::Audio, 192);
  ASSERT_EQ(from_link.status, JobStatus::Done) << from_link.error.value_or("");

  EXPECT_EQ(probe_media(locations.DOWNLOAD_DIR / *from_record.filename)["streams"].size(), 2u);
  EXPECT_EQ(probe_media(locations.DOWNLOAD_DIR / *from_link.filename)["streams"][0]["codec_name"], "mp3");
  EXPECT_EQ(application.history.read_history().size(), 2u);
  // Nothing went anywhere else: the odd folder holds only what was made in it.
  std::vector<std::string> top;
  for (const auto& entry : fs::directory_iterator(odd)) top.push_back(entry.path().filename().string());
  std::sort(top.begin(), top.end());
  EXPECT_EQ(top, (std::vector<std::string>{"app", "~"}));
}

INSTANTIATE_TEST_SUITE_P(BothEngines, RealEngine, ::testing::Values("debian", "current"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace quorvane::testing
