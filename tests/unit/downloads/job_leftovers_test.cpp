// What a download that does not end "done" leaves in its folders, and the
// file a finished download may report.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <system_error>

#include "api/job_view_json.h"
#include "common/failure.h"
#include "common/file_reading.h"
#include "common/sentences.h"
#include "downloads/download_worker.h"
#include "downloads/downloads.h"
#include "downloads/job_table.h"
#include "engine/engine.h"
#include "engine/error_wording.h"
#include "history/history_store.h"
#include "support/temp_folder.h"
#include "support/test_context.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

// The file name the engine makes of `settings`' template for "Clip" of
// FakeVideo01, with `ext`.
std::string engine_name(const DownloadSettings& settings, const std::string& ext) {
  std::string name = settings.output_template;
  const auto put = [&](const std::string& field, const std::string& value) {
    const std::size_t at = name.find(field);
    if (at != std::string::npos) name.replace(at, field.size(), value);
  };
  put("%(title).160B", "Clip");
  put("%(id)s", "FakeVideo01");
  put("%(ext)s", ext);
  return name;
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Files of other downloads of the same video, there before each run.
const std::vector<std::string> OTHERS_FINISHED = {"Clip [FakeVideo01] 1080p.mp4", "Clip [FakeVideo01].mp3"};
const std::vector<std::string> OTHERS_PARTIAL = {"Clip [FakeVideo01] 1080p.f1.mp4.part",
                                                 "Clip [FakeVideo01] 128 kbps.webm.part"};

TEST(JobLeftovers, AJobThatFailsTakesBackWhatItCreatedAndItsPartialFilesWhenNoRetryContinuesThem) {
  const std::string reset = "ERROR: unable to download video data: <urlopen error [Errno 104] Connection reset by peer>";
  enum class Move { None, Truncated };  // what the engine left under the final name
  const struct {
    const char* what;
    Move move;
    bool file_there_before;  // the job's own final name, from an earlier download of it
    std::function<void()> fail;
    JobStatus status;
    std::string code;
    bool partial_files_stay;
  } cases[] = {
      {"the connection failed", Move::None, false, [&] { throw EngineError(reset); }, JobStatus::Error, "network",
       true},
      {"the connection failed as the file was moved", Move::Truncated, false, [&] { throw EngineError(reset); },
       JobStatus::Error, "network", true},
      {"stalled", Move::None, false, [] { throw FailureError(sentences::STALLED); }, JobStatus::Error, "stalled", true},
      {"the video is private", Move::None, false,
       [] { throw EngineError("ERROR: [youtube] FakeVideo01: Private video. Sign in if you've been granted access"); },
       JobStatus::Error, "unavailable", false},
      {"the quality is gone", Move::None, false,
       [] { throw EngineError("ERROR: [youtube] FakeVideo01: Requested format is not available"); }, JobStatus::Error,
       "quality-gone", false},
      {"the disk is full as the file is moved", Move::Truncated, false,
       [] { throw EngineError("ERROR: [Errno 28] No space left on device: 'Clip [FakeVideo01].mp4'"); },
       JobStatus::Error, "disk-full", false},
      {"the disk is full, its own earlier file there", Move::None, true,
       [] { throw std::system_error(std::make_error_code(std::errc::no_space_on_device)); }, JobStatus::Error,
       "disk-full", false},
      {"cancelled as the file was moved", Move::Truncated, false, [] { throw DownloadCancelled(); },
       JobStatus::Cancelled, "", false},
      {"Quorvane is stopping", Move::Truncated, false, [] { throw StoppingError(); }, JobStatus::Error, "stopping",
       true},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    testing::TestContext context;
    const DownloadFolders folders = download_folders(context.locations);
    fs::create_directories(folders.finished);
    fs::create_directories(folders.partial);
    std::vector<std::string> finished_before = OTHERS_FINISHED;
    for (const std::string& name : OTHERS_FINISHED) std::ofstream(folders.finished / name) << "theirs";
    for (const std::string& name : OTHERS_PARTIAL) std::ofstream(folders.partial / name) << "theirs";
    if (test.file_there_before) {
      std::ofstream(folders.finished / "Clip [FakeVideo01].mp4") << "an earlier download";
      context.history.save_history(HistoryEntry{.title = "Clip", .filename = "Clip [FakeVideo01].mp4",
                                                .mode = MediaMode::Video, .quality = 720, .quality_label = "720p"});
      finished_before.push_back("Clip [FakeVideo01].mp4");
    }
    std::vector<std::string> own_partial;
    context.engine.on_download = [&](const std::string&, const DownloadSettings& settings,
                                     const Engine::Hooks&) -> std::optional<EngineResult> {
      own_partial = {engine_name(settings, "f1.mp4.part"), engine_name(settings, "f2.m4a"),
                     engine_name(settings, "temp.mp4")};
      for (const std::string& name : own_partial) std::ofstream(fs::path(settings.partial_folder) / name) << "ours";
      if (test.move == Move::Truncated) {
        std::ofstream(fs::path(settings.finished_folder) / engine_name(settings, "mp4")) << "half";
      }
      test.fail();
      return std::nullopt;
    };
    const std::string id = new_job_id();
    context.jobs.enter_job(JobRecord{.id = id, .created_at = 1.0});
    CancelState cancel;
    const DownloadServices services{context.engine, context.jobs,  context.history, context.names,
                                    context.records, folders,       context.ffmpeg};
    download_worker(services, id, DownloadRequest{"https://youtu.be/FakeVideo01", "FakeVideo01", MediaMode::Video, 720, {}},
                    &cancel);

    const JobRecord job = *context.jobs.copy_job(id);
    EXPECT_EQ(job.status, test.status) << to_json_text(to_json(job));
    if (!test.code.empty()) {
      ASSERT_TRUE(job.error_kind);
      EXPECT_EQ(failure_code(*job.error_kind), test.code);
    }
    std::sort(finished_before.begin(), finished_before.end());
    EXPECT_EQ(names_in(folders.finished), finished_before);  // no file it made stays under a final name
    if (test.file_there_before) {
      EXPECT_EQ(read_whole_file(folders.finished / "Clip [FakeVideo01].mp4"), "an earlier download");
    }
    std::vector<std::string> partial_left = OTHERS_PARTIAL;
    if (test.partial_files_stay) partial_left.insert(partial_left.end(), own_partial.begin(), own_partial.end());
    std::sort(partial_left.begin(), partial_left.end());
    EXPECT_EQ(names_in(folders.partial), partial_left);  // never another quality's
    EXPECT_EQ(context.history.read_history().size(), test.file_there_before ? 1u : 0u);
  }
}

TEST(JobLeftovers, AReportedFileMustBeARealFileInTheDownloadFolder) {
  const struct {
    const char* what;
    // Puts what the engine reports in place; returns its path as the engine names it.
    std::function<std::string(const fs::path& folder, const fs::path& elsewhere)> report;
    JobStatus status;
  } cases[] = {
      {"a file in the folder",
       [](const fs::path& folder, const fs::path&) {
         std::ofstream(folder / "Clip [FakeVideo01].mp4") << "media";
         return (folder / "Clip [FakeVideo01].mp4").string();
       },
       JobStatus::Done},
      {"the folder named through a link to it",
       [](const fs::path& folder, const fs::path& elsewhere) {
         std::ofstream(folder / "Clip [FakeVideo01].mp4") << "media";
         fs::create_directory_symlink(folder, elsewhere / "to-downloads");
         return (elsewhere / "to-downloads" / "Clip [FakeVideo01].mp4").string();
       },
       JobStatus::Done},
      {"a link to a file elsewhere",
       [](const fs::path& folder, const fs::path& elsewhere) {
         std::ofstream(elsewhere / "secret.mp4") << "not media";
         fs::create_symlink(elsewhere / "secret.mp4", folder / "Clip [FakeVideo01].mp4");
         return (folder / "Clip [FakeVideo01].mp4").string();
       },
       JobStatus::Error},
      {"a link to a file in the folder",
       [](const fs::path& folder, const fs::path&) {
         std::ofstream(folder / "Other [otherid1234].mp4") << "media";
         fs::create_symlink("Other [otherid1234].mp4", folder / "Clip [FakeVideo01].mp4");
         return (folder / "Clip [FakeVideo01].mp4").string();
       },
       JobStatus::Error},
      {"a file outside the folder",
       [](const fs::path&, const fs::path& elsewhere) {
         std::ofstream(elsewhere / "Clip [FakeVideo01].mp4") << "media";
         return (elsewhere / "Clip [FakeVideo01].mp4").string();
       },
       JobStatus::Error},
      {"a folder in the folder",
       [](const fs::path& folder, const fs::path&) {
         fs::create_directory(folder / "Clip [FakeVideo01].mp4");
         return (folder / "Clip [FakeVideo01].mp4").string();
       },
       JobStatus::Error},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    testing::TestContext context;
    const TempFolder elsewhere;
    context.engine.on_download = [&](const std::string&, const DownloadSettings& settings, const Engine::Hooks&) {
      return EngineResult{.id = "FakeVideo01", .title = "Clip",
                          .file = test.report(settings.finished_folder, elsewhere.path())};
    };
    const std::string id = new_job_id();
    context.jobs.enter_job(JobRecord{.id = id, .created_at = 1.0});
    const DownloadServices services{context.engine, context.jobs,  context.history, context.names,
                                    context.records, download_folders(context.locations), context.ffmpeg};
    download_worker(services, id, DownloadRequest{"https://youtu.be/FakeVideo01", "FakeVideo01", MediaMode::Video, 720, {}});
    const JobRecord job = *context.jobs.copy_job(id);
    EXPECT_EQ(job.status, test.status) << to_json_text(to_json(job));
    const fs::path final_name = context.locations.DOWNLOAD_DIR / "Clip [FakeVideo01].mp4";
    if (test.status == JobStatus::Done) {
      EXPECT_EQ(job.filename, "Clip [FakeVideo01].mp4");
      ASSERT_EQ(context.history.read_history().size(), 1u);
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(final_name)));
      continue;
    }
    EXPECT_EQ(job.error, std::string(sentences::FINISHED_WITHOUT_FILE.text));
    EXPECT_FALSE(job.filename);
    EXPECT_TRUE(context.history.read_history().empty());
    // A link it made under the final name goes; what the link led to stays.
    if (fs::is_symlink(fs::symlink_status(final_name))) ADD_FAILURE() << "the link stayed";
    EXPECT_EQ(fs::exists(elsewhere.path() / "secret.mp4"), std::string(test.what) == "a link to a file elsewhere");
  }
}

}  // namespace
}  // namespace quorvane
