/*
 * Runs the download worker on engines that play prepared answers, and checks what it leaves in the
 * job table, the history and the kept look-up records. A job has to be in the table before
 * download_worker is called; the worker then runs the engine, whose hooks move the job's status
 * and percent, and the result or exception at the end settles the job. The scripted engine copies
 * the job after each hook, so the steps in between can be compared too. Direct worker calls finish
 * before they return and can be checked at once, while a job begun through Downloads must be
 * waited for.
 */
#include "downloads/download_worker.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "api/download_request_json.h"
#include "api/job_view_json.h"
#include "common/failure.h"
#include "common/file_reading.h"
#include "common/sentences.h"
#include "downloads/downloads.h"
#include "downloads/job_table.h"
#include "engine/engine.h"
#include "engine/error_wording.h"
#include "history/history_store.h"
#include "processes/child_process.h"
#include "support/lock_holder.h"
#include "support/test_context.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

// An engine that plays a script of events through the hooks and records the
// job as the front-end would see it after each one.
struct ScriptedEngine : Engine {
  // One scripted call: postprocess picks which hook gets it, and record is the raw JSON which that
  // hook's own event type parses, so a script can leave fields out just as an engine might.
  struct Event {
    bool postprocess;
    Json record;
  };
  // Has to point at the worker's table before the first event, since download dereferences it to
  // copy the job.
  const JobTable* jobs = nullptr;
  std::string job_id;
  // Played in order within a single download call, and not used up: a second run on the same
  // engine plays them again unless the test clears them.
  std::vector<Event> events;
  std::optional<EngineResult> info;
  std::string file_to_leave;     // created in the finished folder at the end
  std::string failure;           // thrown at the end when not empty
  std::vector<Json> seen;        // the job record after each event
  bool quiet_first = false;      // the engine keeps silent before its events
  // Stays empty until download is called, which is how a test proves that the worker gave up
  // before it reached the engine.
  std::string link_received;
  DownloadSettings settings_received;

  Json look_up(const std::string&, const LookupSettings&) override { return Json(); }
  std::optional<EngineResult> download(const std::string& url, const DownloadSettings& settings,
                                       const Hooks& hooks) override {
    link_received = url;
    settings_received = settings;
    if (quiet_first) {
      // The quiet hook comes before any progress, so the job copied next shows what a user sees
      // while the engine has said nothing yet.
      hooks.quiet_hook();
      seen.push_back(to_json(*jobs->copy_job(job_id)));
    }
    for (const Event& event : events) {
      if (event.postprocess) {
        hooks.postprocessor_hook(PostprocessEvent::from_json(event.record));
      } else {
        hooks.progress_hook(ProgressEvent::from_json(event.record));
      }
      // Copied right after the hook returns, so each entry holds the effect of exactly one event.
      // The hook has to update the table before it returns for this to work.
      seen.push_back(to_json(*jobs->copy_job(job_id)));
    }
    // Thrown before any file is written, so a scripted failure wins over file_to_leave and the job
    // keeps the progress of the last event.
    if (!failure.empty()) throw EngineError(failure);
    // Without a file to leave, info goes back as the test set it. Its path may then be empty,
    // wrong or outside the folder, which is what the tests of missing files rely on.
    if (file_to_leave.empty()) return info;
    // The engine reports where it put the file.
    const fs::path file = fs::path(settings.finished_folder) / file_to_leave;
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is reported. A stream creates no folders, so the worker must have made the finished
    // folder by now.
    std::ofstream(file) << "media";
    // A test without info still gets a result, one that carries nothing but the path.
    EngineResult result = info.value_or(EngineResult{});
    result.file = file.string();
    return result;
  }
};

// A temporary application whose downloads run on `engine`.
struct Setting {
  testing::TestContext context;
  ScriptedEngine engine;
  // Declared after context and engine because its initialiser uses both, and members are
  // initialised in the order they are declared.
  DownloadServices services{engine, context.jobs, context.history, context.names, context.records,
                            download_folders(context.locations), context.ffmpeg};
  Setting() { engine.jobs = &context.jobs; }

  Json history() const { return to_json(context.history.read_history()); }
  // Dereferences the copy without a check, so the id must be that of a job already entered.
  JobRecord job(const std::string& id) const { return *context.jobs.copy_job(id); }

  // Enters a fresh job, runs the worker on it to the end and returns the id, so callers can read
  // the final record straight away. The engine's script and file are used as they stand at the
  // call; a test that runs several jobs changes them in between.
  std::string run_job(MediaMode mode, long long quality, DownloadMetadata metadata = {}) {
    // The engine must know the id before the worker starts, because it looks the job up after its
    // first event.
    engine.job_id = new_job_id();
    // A fixed creation time lets the tests compare a job's whole JSON text.
    context.jobs.enter_job(JobRecord{.id = engine.job_id, .created_at = 1.0});
    download_worker(services, engine.job_id,
                    DownloadRequest{"https://youtu.be/DashVideo01", "DashVideo01", mode, quality, std::move(metadata)});
    return engine.job_id;
  }
};

// Joins the three fields a user watches into one line, such as "downloading 35.0 Downloading the
// selected quality". The percent is written as JSON text, so a whole number reads 0 and a computed
// one 35.0.
std::string state(const Json& record) {
  return record["status"].get<std::string>() + " " + to_json_text(record["percent"]) + " " +
         record["detail"].get<std::string>();
}

// Members of extra are merged in last and replace those of the same name, so a test can add a
// speed or override a figure.
Json downloading(double done, double total, Json extra = Json::object()) {
  Json record{{"status", "downloading"}, {"downloaded_bytes", done}, {"total_bytes", total}};
  record.update(extra);
  return record;
}
// Ends one stream, not the job: a video script sends it twice, once for the picture and once for
// the sound.
const Json FINISHED{{"status", "finished"}};
const Json STARTED{{"status", "started"}, {"postprocessor", "Merger"}};

TEST(DownloadWorker, ReportsAVideoJobStepByStepAndRecordsIt) {
  Setting setting;
  ScriptedEngine& engine = setting.engine;
  // Two streams share the bar. The first covers 0 to 70, so 50 of 100 bytes gives 35; the second
  // covers 70 to 94, so its half gives 70 + 12 = 82. Merging then moves it from 94 to 97, and 100
  // comes only when the file is saved.
  engine.events = {{false, downloading(50, 100, {{"speed", 2621440}, {"eta", 20}})},
                   {false, FINISHED},
                   {false, Json{{"status", "downloading"}, {"downloaded_bytes", 50},
                                {"total_bytes_estimate", 100.0}, {"speed", 819200}, {"eta", 3}}},
                   {false, downloading(10, 100)},  // a lower figure: the percent stays
                   {false, FINISHED},
                   {true, STARTED},
                   {true, Json{{"status", "finished"}, {"postprocessor", "Merger"}}},
                   {false, Json{{"status", "error"}}}};
  // Differs from the "Clip" of the request's metadata, so the history entry shows which title won:
  // the request's.
  engine.info = EngineResult{.id = "DashVideo01", .title = "From the engine"};
  engine.file_to_leave = "Clip [DashVideo01].mp4";
  const std::string id = setting.run_job(MediaMode::Video, 720, {"DashVideo01", "Clip", "Chan", "https://i.ytimg.com/t.jpg"});

  std::vector<std::string> states;
  // One state for each event, in order. The closing "error" record changes nothing: a job fails
  // through the engine's exception, not through a progress record.
  for (const Json& record : engine.seen) states.push_back(state(record));
  // The engine's own speed and time left are not shown: the worker averages
  // its own over a few seconds, and these records come all at once.
  EXPECT_EQ(states, (std::vector<std::string>{
                        "downloading 35.0 Downloading the selected quality",
                        "downloading 70.0 Downloading the audio track",
                        "downloading 82.0 Downloading the selected quality",
                        "downloading 82.0 Downloading the selected quality",
                        "processing 94.0 Merging picture and sound",
                        "processing 97.0 Merging picture and sound",
                        "processing 97.0 Merging picture and sound",
                        "processing 97.0 Merging picture and sound",
                    }));
  // Bytes over both streams, never going back: the video's 100, then the
  // audio's 100 (its last record said 10, after 50).
  EXPECT_EQ(setting.job(id).downloaded_bytes, 200);
  // The first stream gave an exact total of 100, the second at first only an estimate of 100; both
  // count, which makes 200.
  EXPECT_EQ(setting.job(id).total_bytes, 200);
  const Json final_record = to_json(setting.job(id));
  // Comparing the whole text also pins the order of the members, and that a finished job shows
  // neither an error nor byte counts here.
  EXPECT_EQ(to_json_text(final_record),
            R"({"id": ")" + id + R"(", "status": "done", "percent": 100.0, "detail": ")" + std::string(sentences::SAVED) + R"(", )"
            R"("createdAt": 1.0, "filename": "Clip [DashVideo01].mp4"})");
  // Stops just before the completion time, which differs from run to run; that member is checked
  // for its type alone.
  const std::string entry_start =
      R"({"title": "Clip", "channel": "Chan", "thumbnail": "https://i.ytimg.com/t.jpg", )"
      R"("filename": "Clip [DashVideo01].mp4", "mode": "video", "quality": 720, "qualityLabel": "720p", "completedAt": )";
  EXPECT_EQ(to_json_text(setting.history()[0]).substr(0, entry_start.size()), entry_start);
  EXPECT_TRUE(setting.history()[0]["completedAt"].is_number_integer());
  const Locations& where = setting.context.locations;
  EXPECT_TRUE(fs::is_directory(where.CACHE_DIR / "temp"));
  // The engine is handed the context's own paths, so partial files gather in the cache's temp
  // folder and only finished ones belong in the download folder.
  EXPECT_EQ(engine.settings_received.ffmpeg_location, (where.PROJECT_ROOT / "bin" / "ffmpeg").string());
  EXPECT_EQ(engine.settings_received.finished_folder, where.DOWNLOAD_DIR.string());
  EXPECT_EQ(engine.settings_received.partial_folder, (where.CACHE_DIR / "temp").string());
  EXPECT_EQ(engine.settings_received.mode, MediaMode::Video);
}

TEST(DownloadWorker, ReportsAnAudioJobAndTakesTheEnginesTitleWithoutMetadata) {
  Setting setting;
  ScriptedEngine& engine = setting.engine;
  engine.quiet_first = true;
  // An audio job has a single stream, which covers 0 to 94 by itself: 50 of 100 bytes gives 47.
  // The last record has no total, so it counts as 0, and the percent stays at 97 although the
  // status goes back to downloading.
  engine.events = {{false, Json{{"status", "downloading"}, {"downloaded_bytes", 50}, {"total_bytes", 100}, {"eta", 10}}},
                   {false, FINISHED},
                   {true, Json{{"status", "started"}, {"postprocessor", "ExtractAudio"}}},
                   {true, Json{{"status", "started"}, {"postprocessor", "Metadata"}}},
                   {false, Json{{"status", "downloading"}, {"downloaded_bytes", 5}}}};  // no total: 0
  engine.info = EngineResult{.id = "DashVideo01", .title = "Engine title"};
  engine.file_to_leave = "Engine title [DashVideo01].mp3";
  // No metadata is passed, so the history entry has to fill its title, channel and thumbnail from
  // elsewhere.
  const std::string id = setting.run_job(MediaMode::Audio, 192);
  std::vector<std::string> states;
  for (const Json& record : engine.seen) states.push_back(state(record));
  EXPECT_EQ(states, (std::vector<std::string>{"queued 0 Waiting for YouTube",
                                              "downloading 47.0 Downloading the selected quality",
                                              "processing 94.0 Converting to MP3",
                                              "processing 97.0 Converting to MP3",
                                              "processing 97.0 Finishing and tagging the file",
                                              "downloading 97.0 Downloading the selected quality"}));
  EXPECT_EQ(setting.job(id).filename, "Engine title [DashVideo01].mp3");
  const Json entry = setting.history()[0];
  EXPECT_EQ(entry["title"], "Engine title");  // no metadata title: the engine's
  // With no channel in the request, the entry falls back to this fixed name, while a missing
  // thumbnail simply stays empty.
  EXPECT_EQ(entry["channel"], "YouTube");
  EXPECT_EQ(entry["thumbnail"], "");
  EXPECT_EQ(entry["qualityLabel"], "192 kbps");
  EXPECT_EQ(engine.settings_received.mode, MediaMode::Audio);
  EXPECT_EQ(engine.settings_received.quality, 192);

  // No info record, no metadata: the file name is the title; any height has its label.
  engine.events.clear();
  engine.quiet_first = false;
  // The engine now reports a path and nothing else, which leaves the file's name as the last
  // source for a title.
  engine.info.reset();
  engine.file_to_leave = "Clip [DashVideo01].mp4";
  setting.run_job(MediaMode::Video, 1920);
  // The newest entry comes first, so index 0 is this run's although the audio job's entry is still
  // in the history.
  EXPECT_EQ(setting.history()[0]["title"], "Clip [DashVideo01].mp4");
  EXPECT_EQ(setting.history()[0]["qualityLabel"], "1920p");
}

TEST(DownloadWorker, AnEngineThatLeavesNoFileFailsTheJob) {
  Setting setting;
  ScriptedEngine& engine = setting.engine;
  const std::string no_file =
      "The download finished without producing a file. Try again, or choose another quality.";
  // The progress reaches the end of the stream, so the job must fail on the missing file and not
  // on unfinished bytes.
  engine.events = {{false, downloading(100, 100)}, {false, FINISHED}};
  engine.info = EngineResult{.id = "DashVideo01", .title = "T"};  // no path
  const JobRecord nothing = setting.job(setting.run_job(MediaMode::Video, 720));
  EXPECT_EQ(nothing.status, JobStatus::Error);
  EXPECT_EQ(nothing.error, no_file);
  EXPECT_FALSE(nothing.filename);
  // A path outside the folder, or to a file that is not there, is no file either.
  for (const std::string& path : {std::string("/etc/passwd"), (setting.context.locations.DOWNLOAD_DIR / "gone.mp4").string()}) {
    // Each path fails one condition alone: the first names a file that exists on a usual Linux
    // system but lies outside the download folder, the second lies inside it but was never
    // created. With file_to_leave empty, the engine returns these paths untouched.
    engine.info = EngineResult{.id = "DashVideo01", .file = path};
    EXPECT_EQ(setting.job(setting.run_job(MediaMode::Video, 720)).error, no_file) << path;
  }
  // Covers all the runs above, since they share one history.
  EXPECT_EQ(setting.history(), Json::array());
}

TEST(DownloadWorker, AFailureStopsTheJobWhereItStoodWithoutHistory) {
  Setting setting;
  ScriptedEngine& engine = setting.engine;
  // The first stream is complete at 70 and the second half done, so the job stands at 70 + 12 = 82
  // when the failure comes. The percent must stay there, neither falling to 0 nor jumping to 100.
  engine.events = {{false, downloading(100, 100)}, {false, FINISHED}, {false, downloading(50, 100)}};
  engine.failure = "ERROR: [youtube] x: Private video. Sign in if you've been granted access";
  const std::string id = setting.run_job(MediaMode::Video, 1080);
  // The engine's raw message must not reach the job: it is turned into a sentence, a code and the
  // sign-in mark, and no filename appears.
  EXPECT_EQ(to_json_text(to_json(setting.job(id))),
            R"({"id": ")" + id + R"(", "status": "error", "percent": 82.0, "detail": "Download stopped", )"
            R"("createdAt": 1.0, "error": "That video is private and cannot be downloaded without its owner's access.", )"
            R"("code": "unavailable", "signIn": true})");
  EXPECT_EQ(setting.history(), Json::array());
}

TEST(DownloadWorker, AHistoryThatCannotBeWrittenStillLeavesTheJobDone) {
  Setting setting;
  const fs::path temp = setting.context.temp.path();
  // A plain file cannot be a parent folder, so a history path below it can be neither created nor
  // opened.
  std::ofstream(temp / "blocker") << "a file";
  fs::create_directory(temp / "locked");
  // Holds the lock that lies beside history.json until the test ends, so waiting longer could
  // never help.
  const testing::LockHolder other_process(temp / "locked" / "history.lock");
  const struct {
    const char* what;
    fs::path file;
  } cases[] = {
      {"a file stands where its folder goes", temp / "blocker" / "history.json"},
      {"another process never lets go of its lock", temp / "locked" / "history.json"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    // The short limit keeps the locked case brief, as its lock is not released while the worker
    // runs.
    HistoryStore unwritable(test.file, std::chrono::milliseconds(300));
    DownloadServices services = setting.services;
    // Shares everything but the history with the original services, so the job still ends up in
    // the table that setting.job reads.
    DownloadServices with_bad_history{services.engine, services.jobs, unwritable, services.names, services.records,
                                      services.folders, services.ffmpeg};
    setting.engine.file_to_leave = "Clip [DashVideo01].mp4";
    setting.engine.job_id = new_job_id();
    setting.context.jobs.enter_job(JobRecord{.id = setting.engine.job_id, .created_at = 1.0});
    download_worker(with_bad_history, setting.engine.job_id,
                    DownloadRequest{"https://youtu.be/DashVideo01", "DashVideo01", MediaMode::Video, 720, {"DashVideo01", "Clip", "", ""}});
    const JobRecord record = setting.job(setting.engine.job_id);
    EXPECT_EQ(record.status, JobStatus::Done);  // the file is there
    // The lost history entry shows only in the detail. The status, the filename and the empty
    // error must be those of a success, because the file itself was saved.
    EXPECT_EQ(record.detail, "Saved, but the download history could not be updated");
    EXPECT_EQ(record.filename, "Clip [DashVideo01].mp4");
    EXPECT_FALSE(record.error);
  }
}

TEST(DownloadWorker, FailuresBeforeTheDownloadEndTheJobToo) {
  Setting setting;
  // Nothing exists at this path, so the worker stops with the missing-ffmpeg sentence before it
  // calls the engine.
  setting.services.ffmpeg = setting.context.temp.path() / "no-ffmpeg";
  const std::string id = setting.run_job(MediaMode::Audio, 320);
  const JobRecord record = setting.job(id);
  EXPECT_EQ(record.status, JobStatus::Error);
  EXPECT_EQ(record.detail, "Download stopped");
  EXPECT_EQ(record.error, sentences::FFMPEG_MISSING.text);
  EXPECT_TRUE(setting.engine.link_received.empty());  // the engine never ran

  // The download folder cannot be created: a file stands in its way.
  setting.services.ffmpeg = setting.context.ffmpeg;
  std::ofstream(setting.context.temp.path() / "blocker") << "a file";
  // The parent is a plain file, so creating this folder fails. ffmpeg was put back first;
  // otherwise the earlier failure could hide this one.
  setting.services.folders.finished = setting.context.temp.path() / "blocker" / "Quorvane";
  const JobRecord blocked = setting.job(setting.run_job(MediaMode::Audio, 320));
  EXPECT_EQ(blocked.status, JobStatus::Error);
  EXPECT_EQ(blocked.error, "Quorvane could not create the folder " + setting.services.folders.finished.string() +
                               ". Check that no file stands in its way and that you may write there.");
  // Still empty after both runs, so neither of them reached the engine.
  EXPECT_TRUE(setting.engine.link_received.empty());
}

TEST(DownloadRequest, EntersAQueuedJobAndStartsItsWorker) {
  Setting setting;
  ScriptedEngine& engine = setting.engine;
  // The script has no events on purpose: start_download makes the id itself, so the engine's
  // job_id is unset and copying the job after an event would find none.
  engine.file_to_leave = "T [DashVideo01].mp4";
  engine.info = EngineResult{.id = "DashVideo01"};
  Downloads downloads(setting.services, setting.context.children);
  // The link sits inside other text with a bracket after it, and the quality is a string. Parsing
  // has to reduce this to a plain link and a number, as the checks on the engine's values show.
  const std::string id = downloads.start_download(parse_download_request(
      Json{{"url", " see https://youtu.be/DashVideo01)"}, {"mode", "video"}, {"quality", "1080"}}));
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(id[12], '4');  // version 4
  // The worker runs apart from this call, so the engine's fields may be read only after the job
  // has ended.
  EXPECT_EQ(setting.context.wait_for_end(id).status, JobStatus::Done);
  EXPECT_EQ(engine.link_received, "https://www.youtube.com/watch?v=DashVideo01");
  EXPECT_EQ(engine.settings_received.quality, 1080);
  // The same request again is another job.
  const std::string again = downloads.start_download(
      parse_download_request(Json{{"url", "youtu.be/DashVideo01"}, {"mode", "audio"}, {"quality", 128}}));
  // Jobs are told apart by id alone: the same video asked for twice gives two jobs, and both run
  // to their end.
  EXPECT_NE(again, id);
  EXPECT_EQ(setting.context.wait_for_end(again).status, JobStatus::Done);
}

// Stopping belongs to the context's own children: nothing else is stopped.
TEST(DownloadRequest, OnceStoppingHasBegunNothingStarts) {
  testing::TestContext context;
  // Comes before the request, so the refusal is tested from the first step of a download and not
  // in the middle of one.
  context.children.end_all();
  EXPECT_THROW(context.children.run({"/bin/true"}, {}), StoppingError);
  const std::string body = R"({"url": "youtu.be/abc", "mode": "audio", "quality": 128})";
  // The length is computed from the body, so the request stays valid if the body is changed.
  const auto response = context.serve(
      "POST /api/download HTTP/1.0\r\nHost: localhost\r\nContent-Type: application/json\r\n"
      "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  EXPECT_EQ(response.status, 502);
  EXPECT_EQ(response.body, R"({"error": "Quorvane is shutting down, so it cannot start a download now.", "code": "stopping"})");
  // A refused request must leave no job behind, or the list would show a queued one that no worker
  // will ever take up.
  EXPECT_EQ(context.jobs.size(), 0u);
}

TEST(DownloadWorker, StartsFromARecentLookUpsRecordAndFallsBackToTheLink) {
  testing::TestContext context;
  const DownloadServices services{context.engine, context.jobs,  context.history, context.names,
                                  context.records, download_folders(context.locations), context.ffmpeg};
  std::vector<std::string> started_from;  // each engine call's record file, "" for the link
  // How many of the next engine calls fail. The count drops before the throw, so with 1 the first
  // call fails and a second one within the same job succeeds.
  int failures = 0;
  bool progress_before_failure = false;
  std::string failure_text = "ERROR: unable to download video data: HTTP Error 403: Forbidden";
  context.engine.on_download = [&](const std::string&, const DownloadSettings& settings, const Engine::Hooks& hooks) {
    // Noted before any failure is thrown, so failed calls are listed too and the size of
    // started_from is the number of attempts.
    started_from.push_back(settings.info_record_file);
    if (failures > 0) {
      --failures;
      if (progress_before_failure) {
        hooks.progress_hook({.status = "downloading", .downloaded_bytes = 1, .total_bytes = 10});
      }
      throw std::runtime_error(failure_text);
    }
    return testing::write_fake_file(settings);
  };
  // Clears only the list of calls. Kept records and the failure settings carry over from one run
  // to the next, so the order of the steps below matters.
  const auto run = [&] {
    started_from.clear();
    const std::string id = new_job_id();
    context.jobs.enter_job(JobRecord{.id = id, .created_at = 1.0});
    download_worker(services, id, DownloadRequest{"https://youtu.be/FakeVideo01", "FakeVideo01", MediaMode::Video, 720, {}});
    return context.jobs.copy_job(id)->status;
  };
  const Json record = {{"id", "FakeVideo01"}, {"title", "Fake"}, {"formats", Json::array()}};

  EXPECT_EQ(run(), JobStatus::Done);
  EXPECT_EQ(started_from, std::vector<std::string>{""});  // nothing looked up

  context.records.keep("FakeVideo01", record, VideoCard{});
  const std::string file = context.records.record_file("FakeVideo01")->string();
  // The file holds the record as it was looked up, since the engine reads it in place of asking
  // for the video again.
  EXPECT_EQ(parse_json_strict(*read_whole_file(file)), record);
  EXPECT_EQ(run(), JobStatus::Done);
  EXPECT_EQ(started_from, std::vector<std::string>{file});

  // Refused before any progress: the link, and the record is dropped.
  failures = 1;
  // One job, two engine calls: the record's run is refused, then the link's succeeds, and the user
  // sees only a finished download.
  EXPECT_EQ(run(), JobStatus::Done);
  EXPECT_EQ(started_from, (std::vector<std::string>{file, ""}));
  EXPECT_FALSE(context.records.record_file("FakeVideo01"));
  EXPECT_FALSE(fs::exists(file));

  // Failed after progress: a real failure, not tried again.
  context.records.keep("FakeVideo01", record, VideoCard{});
  // Just one failure is armed, so a second attempt would succeed and the job would end as done.
  // The error status therefore proves that none was made.
  failures = 1;
  progress_before_failure = true;
  // A dropped connection replaces the 403, because a refused address is retried from the link even
  // after progress, as the table in the next test shows.
  failure_text = "ERROR: unable to download video data: <urlopen error [Errno 104] Connection reset by peer>";
  EXPECT_EQ(run(), JobStatus::Error);
  EXPECT_EQ(started_from.size(), 1u);
}

// How a download from a kept record that failed goes on: from the link, or
// not at all. The record's run is the engine's first call, the link's its second.
TEST(DownloadWorker, TriesTheLinkAfterAFailedRecordUnlessTheFailureForbidsIt) {
  const std::string refused = "ERROR: unable to download video data: HTTP Error 403: Forbidden";
  const std::string reset = "ERROR: unable to download video data: <urlopen error [Errno 104] Connection reset by peer>";
  const std::string private_video = "ERROR: [youtube] FakeVideo01: Private video. Sign in if you've been granted access";
  // What the first engine call does before it throws. The same 403 leads to a second run after
  // plain progress but not once post-processing has begun, so the stage counts as well as the
  // message.
  enum class Before { Nothing, Progress, PostProcessing, Cancel, LinkTried };
  const struct {
    const char* what;
    Before before;  // what the record's run did before it failed
    std::function<void()> fail;
    // 2 means that the worker went on to the link after the record failed, 1 that it stopped
    // there.
    std::size_t engine_runs;
    JobStatus status;
  } cases[] = {
      {"addresses refused, read as an old engine's symptom", Before::Nothing,
       [] { throw FailureError(sentences::ENGINE_OUT_OF_DATE); }, 2, JobStatus::Done},
      {"addresses refused", Before::Nothing, [&] { throw EngineError(refused); }, 2, JobStatus::Done},
      {"a format the record offered is gone", Before::Nothing,
       [] { throw EngineError("ERROR: [youtube] FakeVideo01: Requested format is not available"); }, 2, JobStatus::Done},
      {"stalled", Before::Nothing, [] { throw FailureError(sentences::STALLED); }, 2, JobStatus::Done},
      {"the engine could not start", Before::Nothing,
       [] { throw std::system_error(std::make_error_code(std::errc::too_many_files_open)); }, 2, JobStatus::Done},
      {"addresses expired under way", Before::Progress, [&] { throw EngineError(refused); }, 2, JobStatus::Done},
      {"the connection failed under way", Before::Progress, [&] { throw EngineError(reset); }, 1, JobStatus::Error},
      {"refused while the file was being made", Before::PostProcessing, [&] { throw EngineError(refused); }, 1,
       JobStatus::Error},
      {"cancelled", Before::Nothing, [] { throw DownloadCancelled(); }, 1, JobStatus::Cancelled},
      {"a cancel came as it failed", Before::Cancel, [&] { throw EngineError(refused); }, 1, JobStatus::Cancelled},
      {"the application is stopping", Before::Nothing, [] { throw StoppingError(); }, 1, JobStatus::Error},
      {"the engine went on to the link itself, which failed", Before::LinkTried,
       [&] { throw EngineError(private_video); }, 1, JobStatus::Error},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    testing::TestContext context;
    const DownloadServices services{context.engine, context.jobs,  context.history, context.names,
                                    context.records, download_folders(context.locations), context.ffmpeg};
    // New for each case, so a cancel requested in one does not stop the next.
    CancelState cancel;
    std::vector<std::string> started_from;
    context.engine.on_download = [&](const std::string&, const DownloadSettings& settings, const Engine::Hooks& hooks) {
      started_from.push_back(settings.info_record_file);
      // The second call is the link's and succeeds at once, so a case expected to end as done does
      // so only if the worker tried again.
      if (started_from.size() > 1) return testing::write_fake_file(settings);
      if (test.before == Before::Progress || test.before == Before::PostProcessing) {
        hooks.progress_hook({.status = "downloading", .downloaded_bytes = 1, .total_bytes = 10});
      }
      // Follows a progress record, as in a real download, and marks the point after which a
      // refusal is no longer put down to the record's addresses.
      if (test.before == Before::PostProcessing) hooks.postprocessor_hook({"started", "Merger"});
      // The cancel arrives just before a failure that would otherwise lead to the link; the job
      // must end as cancelled without a second run.
      if (test.before == Before::Cancel) cancel.request_cancel();
      // Tells the worker that the engine has already used the link within this call, so another
      // attempt from it would only repeat the failure.
      if (test.before == Before::LinkTried) hooks.link_hook();
      // Throws in every case of the table, so the first call never leaves a file.
      test.fail();
      return testing::write_fake_file(settings);
    };
    context.records.keep("FakeVideo01", Json{{"id", "FakeVideo01"}, {"formats", Json::array()}}, VideoCard{});
    const std::string record = context.records.record_file("FakeVideo01")->string();
    const std::string id = new_job_id();
    context.jobs.enter_job(JobRecord{.id = id, .created_at = 1.0});
    download_worker(services, id, DownloadRequest{"https://youtu.be/FakeVideo01", "FakeVideo01", MediaMode::Audio, 192, {}},
                    &cancel);

    const JobRecord job = *context.jobs.copy_job(id);
    EXPECT_EQ(job.status, test.status) << to_json_text(to_json(job));
    // Stops the test on a wrong count, since the entries are read by index below.
    ASSERT_EQ(started_from.size(), test.engine_runs);
    EXPECT_EQ(started_from[0], record);
    if (test.engine_runs == 2) {
      EXPECT_EQ(started_from[1], "");  // the link
      // The failed first attempt must not add an entry of its own: one job gives one line in the
      // history.
      EXPECT_EQ(context.history.read_history().size(), 1u);
    }
    // A record whose download went on to the link is not used again.
    EXPECT_EQ(context.records.record_file("FakeVideo01").has_value(),
              test.engine_runs == 1 && test.before != Before::LinkTried);
  }

  // The link fails too: its own failure is the job's.
  testing::TestContext context;
  const DownloadServices services{context.engine, context.jobs,  context.history, context.names,
                                  context.records, download_folders(context.locations), context.ffmpeg};
  context.engine.on_download = [&](const std::string&, const DownloadSettings& settings,
                                   const Engine::Hooks&) -> std::optional<EngineResult> {
    // The two failures differ, so the job's error shows which one was kept. An outdated engine
    // would be misleading advice when the link then says the video is private.
    if (!settings.info_record_file.empty()) throw FailureError(sentences::ENGINE_OUT_OF_DATE);
    throw EngineError(private_video);
  };
  context.records.keep("FakeVideo01", Json{{"id", "FakeVideo01"}}, VideoCard{});
  const std::string id = new_job_id();
  context.jobs.enter_job(JobRecord{.id = id, .created_at = 1.0});
  download_worker(services, id, DownloadRequest{"https://youtu.be/FakeVideo01", "FakeVideo01", MediaMode::Audio, 192, {}});
  // Worked out by the same translation the application uses, so a change of wording needs no
  // change here.
  EXPECT_EQ(context.jobs.copy_job(id)->error, failure_of(EngineError(private_video)).sentence);
}

}  // namespace
}  // namespace quorvane
