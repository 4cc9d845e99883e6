// The current engine's own failure texts, made on this machine with local
// media: a folder it may not write, a disk that fills while ffmpeg merges.
// Each must read as this machine's failure, not YouTube's. As root, the
// engine runs as "nobody" so that a folder's permissions hold it back, and
// the full disk is a small file system mounted for the test.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "common/locations.h"
#include "common/sentences.h"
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
#include "support/local_media.h"
#include "support/small_disk.h"
#include "support/temp_folder.h"

namespace quorvane::testing {
namespace {

namespace fs = std::filesystem;

constexpr uid_t NOBODY = 65534;

// The engine's release behind a starter in `folder`, with HOME in `home`;
// as root it drops to "nobody", which the folders' permissions then bind.
// Empty, with `why` set, when it cannot run here.
fs::path engine_starter(const fs::path& folder, const fs::path& home, std::string& why) {
  const auto release = current_engine_file();
  if (!release) {
    why = CURRENT_ENGINE_ABSENT;
    return {};
  }
  std::string drop;
  if (::geteuid() == 0) {
    if (!fs::exists("/usr/bin/setpriv")) {
      why = "running as root, and setpriv (util-linux) is not installed to run the engine as another user";
      return {};
    }
    drop = "/usr/bin/setpriv --reuid=" + std::to_string(NOBODY) + " --regid=" + std::to_string(NOBODY) +
           " --clear-groups ";
  }
  const fs::path program = folder / "yt-dlp";
  std::ofstream(program) << "#!/bin/sh\nexec " << drop << "/usr/bin/env HOME='" << home.string()
                         << "' /usr/bin/python3 '" << release->string() << "' \"$@\"\n";
  fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
  return program;
}

// Everything under `top` made the engine's, when it runs as "nobody".
void hand_to_engine(const fs::path& top) {
  if (::geteuid() != 0) return;
  ASSERT_EQ(::chown(top.c_str(), NOBODY, NOBODY), 0);
  for (const auto& entry : fs::recursive_directory_iterator(top)) {
    ASSERT_EQ(::lchown(entry.path().c_str(), NOBODY, NOBODY), 0) << entry.path();
  }
}

// A download through the worker, as the application runs it, in a home of
// its own under `where`.
struct Application {
  explicit Application(const fs::path& where)
      : locations(compute_locations(where / "app", where / "home")),
        history(locations.HISTORY_FILE),
        records(locations.CACHE_DIR / "records") {}

  // Everything the engine writes to, made before it runs.
  void make_folders() const {
    for (const fs::path& folder : {locations.DOWNLOAD_DIR, locations.CACHE_DIR / "temp", locations.CACHE_DIR / "records",
                                   locations.SUPPORT_DIR}) {
      fs::create_directories(folder);
    }
  }

  JobRecord download(Engine& engine, const std::string& link, const std::string& video_id) {
    const DownloadServices services{engine, jobs, history, names, records, download_folders(locations),
                                    "/usr/bin/ffmpeg"};
    const std::string id = new_job_id();
    jobs.enter_job(JobRecord{.id = id, .created_at = 1.0});
    download_worker(services, id, DownloadRequest{link, video_id, MediaMode::Video, 360, {}});
    return *jobs.copy_job(id);
  }

  Locations locations;
  JobTable jobs;
  HistoryStore history;
  OutputNames names;
  LookupRecords records;
};

class EngineFailureWording : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::permissions(where_.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::create_directories(where_.path() / "engine");
    std::string why;
    program_ = engine_starter(where_.path() / "engine", application_.locations.HOME, why);
    if (program_.empty()) GTEST_SKIP() << why;
    application_.make_folders();
  }

  std::unique_ptr<ChildProcessEngine> engine() {
    const EngineProfile profile = probe_engine(RuntimeComponents{.engine = program_, .ffmpeg = "/usr/bin/ffmpeg"},
                                               children_);
    return std::make_unique<ChildProcessEngine>(children_, program_, ChildProcessEngine::known_profile(profile),
                                                download_folders(application_.locations).working);
  }

  ChildProcesses children_;  // before the engines, and gone after them
  TempFolder where_;
  Application application_{where_.path()};
  fs::path program_;
};

// From the link the engine says "ERROR: [Errno 13] ..."; from a look-up's
// record it dies of the same exception with a traceback and no error line.
TEST_F(EngineFailureWording, ADownloadFolderThatMayNotBeWrittenSaysSo) {
  const LocalMedia media;
  const Locations& where = application_.locations;
  hand_to_engine(where.HOME);
  fs::permissions(where.DOWNLOAD_DIR, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                          fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  const std::string expected(THIS_SYSTEM == HostSystem::MacOS ? sentences::DOWNLOADS_NOT_ALLOWED.text
                                                              : sentences::FOLDER_NOT_WRITABLE.text);
  std::unique_ptr<ChildProcessEngine> engine = this->engine();

  const JobRecord from_link = application_.download(*engine, media.url("DashVideo01.mpd"), "DashVideo01");
  EXPECT_EQ(from_link.status, JobStatus::Error);
  EXPECT_EQ(from_link.error.value_or(""), expected);
  EXPECT_EQ(from_link.error_kind, FailureKind::LocalFolder);

  const std::string copy = media.url("DashCopy00001.mpd");
  application_.records.keep("DashCopy00001", engine->look_up(copy, LookupSettings{}), VideoCard{});
  ASSERT_TRUE(application_.records.record_file("DashCopy00001"));
  hand_to_engine(where.CACHE_DIR / "records");  // Quorvane keeps it for itself alone
  engine->prepare_download();  // as a look-up does
  const JobRecord from_record = application_.download(*engine, copy, "DashCopy00001");
  EXPECT_EQ(from_record.status, JobStatus::Error);
  EXPECT_EQ(from_record.error.value_or(""), expected);
  EXPECT_EQ(from_record.error_kind, FailureKind::LocalFolder);
  EXPECT_TRUE(fs::is_empty(where.DOWNLOAD_DIR));
}

// The engine names its partial files relative to its working folder
// ("./Downloads/Quorvane/./../../Library/Caches/Quorvane/temp/...").
TEST_F(EngineFailureWording, APartialFolderThatMayNotBeWrittenNamesIt) {
  const LocalMedia media;
  const Locations& where = application_.locations;
  const DownloadFolders folders = download_folders(where);
  hand_to_engine(where.HOME);
  fs::permissions(folders.partial, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                       fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  DownloadSettings settings = video_download_settings(360);
  settings.ffmpeg_location = "/usr/bin/ffmpeg";
  settings.finished_folder = folders.finished.string();
  settings.partial_folder = folders.partial.string();
  settings.working_folder = folders.working.string();
  const WordingContext context{.download_folder = folders.finished.string(),
                               .partial_folder = folders.partial.string(),
                               .support_folder = where.SUPPORT_DIR.string(),
                               .working_folder = folders.working.string()};
  try {
    engine()->download(media.url("DashVideo01.mpd"), settings, {});
    ADD_FAILURE() << "the download was saved";
  } catch (const EngineError& failure) {
    EXPECT_EQ(failure_of(failure, context).sentence, sentences::TEMP_FOLDER_NOT_WRITABLE.text) << failure.what();
    // Without its folders the same text blames no folder of Quorvane's.
    EXPECT_EQ(failure_of(failure).kind, FailureKind::NoDownload) << failure.what();
  }
}

// ffmpeg says only "Conversion failed!" when the disk fills under the merge:
// a stand-in ffmpeg fills the partial folder's small disk just before it.
TEST_F(EngineFailureWording, ADiskThatFillsDuringTheMergeIsFull) {
  const LocalMedia media;
  const Locations& where = application_.locations;
  const DownloadFolders folders = download_folders(where);
  const SmallDisk disk(folders.partial, "16m");
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  const fs::path tools = where_.path() / "ffmpeg";
  fs::create_directories(tools);
  // It leaves less room than the merged file takes, so that ffmpeg fails under way.
  const std::string ballast = "'" + (folders.partial / "ballast").string() + "'";
  std::ofstream(tools / "ffmpeg") << "#!/bin/sh\nfor argument; do case \"$argument\" in *.temp.mp4)\n"
                                  << "  dd if=/dev/zero of=" << ballast << " bs=65536 2>/dev/null\n"
                                  << "  truncate -s -128K " << ballast << ";; esac; done\n"
                                  << "exec /usr/bin/ffmpeg \"$@\"\n";
  fs::permissions(tools / "ffmpeg", fs::perms::all);
  fs::create_symlink("/usr/bin/ffprobe", tools / "ffprobe");
  hand_to_engine(where.HOME);
  hand_to_engine(tools);
  DownloadSettings settings = video_download_settings(360);
  settings.ffmpeg_location = (tools / "ffmpeg").string();
  settings.finished_folder = folders.finished.string();
  settings.partial_folder = folders.partial.string();
  settings.working_folder = folders.working.string();
  const WordingContext context{.download_folder = folders.finished.string(),
                               .partial_folder = folders.partial.string(),
                               .working_folder = folders.working.string()};
  try {
    engine()->download(media.url("DashVideo01.mpd"), settings, {});
    ADD_FAILURE() << "the download was saved";
  } catch (const EngineError& failure) {
    EXPECT_NE(std::string(failure.what()).find("Postprocessing"), std::string::npos) << failure.what();
    EXPECT_EQ(failure_of(failure, context).sentence, sentences::DISK_FULL.text) << failure.what();
  }
}

}  // namespace
}  // namespace quorvane::testing
