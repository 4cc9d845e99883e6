// The job file: what it keeps, how it reads back, what a damaged one does,
// and the table a start rebuilds from it.
#include "downloads/job_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "api/job_view_json.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

// A record with every field the job file has to carry. The quotes and the ü in the title exercise
// escaping and UTF-8, and the half second in the creation time has an exact binary value, so it
// can be compared for equality after a round trip.
JobRecord job(const std::string& id, JobStatus status, const std::string& video_id = "dQw4w9WgXcQ") {
  return JobRecord{.id = id,
                   .status = status,
                   .created_at = 1767225600.5,
                   .url = "https://www.youtube.com/watch?v=" + video_id,
                   .mode = MediaMode::Video,
                   .quality = 720,
                   .title = "A \"clip\" ü",
                   .channel = "Channel",
                   .thumbnail = "https://i.ytimg.com/vi/" + video_id + "/hq.jpg",
                   .video_id = video_id};
}

// Adds one digit to 31 fixed ones, which gives the 32 hexadecimal digits the file accepts as an
// id. n must lie between 0 and 9; 10 would give a colon and the job would be left out on reading.
std::string id_of(int n) {
  std::string id = "0123456789abcdef0123456789abcde";
  return id + static_cast<char>('0' + n);
}

TEST(JobFile, KeepsWaitingRunningAndInterruptedJobsOnly) {
  // This and the next record both have the status Error, so only the kind of failure can decide
  // that one is kept and the other is not.
  JobRecord interrupted = interrupted_job(job(id_of(0), JobStatus::Queued));
  JobRecord other_error = job(id_of(0), JobStatus::Error);
  other_error.error_kind = FailureKind::DiskFull;
  const struct {
    const char* name;
    JobRecord record;
    bool kept;
  } cases[] = {
      {"queued", job(id_of(0), JobStatus::Queued), true},
      {"downloading", job(id_of(0), JobStatus::Downloading), true},
      {"processing", job(id_of(0), JobStatus::Processing), true},
      {"done", job(id_of(0), JobStatus::Done), false},
      {"cancelled", job(id_of(0), JobStatus::Cancelled), false},
      {"failed", other_error, false},
      {"interrupted", interrupted, true},
  };
  for (const auto& c : cases) EXPECT_EQ(kept_across_runs(c.record), c.kept) << c.name;
}

TEST(JobFile, WritesTheKeptJobsOldestFirstAndReadsThemBack) {
  TempFolder folder;
  const fs::path file = folder.path() / "jobs.json";
  JobRecord audio = job(id_of(2), JobStatus::Queued, "abcdefghijk");
  audio.mode = MediaMode::Audio;
  audio.quality = 192;
  audio.percent = 40;  // progress is not kept
  // As copy_jobs gives them: the most recent first.
  write_file(file, job_file_text({audio, job(id_of(1), JobStatus::Done), job(id_of(0), JobStatus::Downloading)}));
  // Searches the raw text, because a percent that was written but ignored on reading would not
  // show in the loaded job.
  EXPECT_EQ(read_file(file).find("percent"), std::string::npos);

  const LoadedJobs loaded = load_job_file(file);
  EXPECT_FALSE(loaded.damaged);
  // Three jobs went in; the finished one is dropped on writing.
  ASSERT_EQ(loaded.jobs.size(), 2u);
  // The order is turned round: given newest first, the jobs are stored and read oldest first, so
  // entering them one by one rebuilds the table in its old order.
  EXPECT_EQ(loaded.jobs[0].id, id_of(0));
  EXPECT_EQ(loaded.jobs[1].id, id_of(2));
  // The audio job, whose mode, quality and video differ from the helper's defaults, so values
  // mixed up between jobs would show.
  const JobRecord& back = loaded.jobs[1];
  EXPECT_EQ(back.url, "https://www.youtube.com/watch?v=abcdefghijk");
  EXPECT_EQ(back.mode, MediaMode::Audio);
  EXPECT_EQ(back.quality, 192);
  EXPECT_EQ(back.title, "A \"clip\" ü");
  EXPECT_EQ(back.channel, "Channel");
  EXPECT_EQ(back.thumbnail, "https://i.ytimg.com/vi/abcdefghijk/hq.jpg");
  EXPECT_EQ(back.video_id, "abcdefghijk");
  EXPECT_EQ(back.created_at, 1767225600.5);
  // Unset and not 0: the file says nothing about progress.
  EXPECT_FALSE(back.percent);
}

TEST(JobFile, ADamagedFileReadsAsNoneAndAMissingOneIsNotDamaged) {
  TempFolder folder;
  // Also the source of the "cut short" case, which keeps only the first half of this text and so
  // breaks off inside the JSON.
  const std::string good = job_file_text({job(id_of(0), JobStatus::Queued)});
  // Damage concerns the file as a whole: its size, its encoding, or text that is not a JSON list.
  // A bad element inside a sound list only loses that element, so one spoilt job does not cost the
  // others. The "too large" case is a valid empty list in all but size: the limit in spaces plus
  // two brackets, 2 bytes over.
  const struct {
    const char* name;
    std::string text;
    bool damaged;
    std::size_t jobs;
  } cases[] = {
      {"good", good, false, 1},
      {"empty list", "[]", false, 0},
      {"empty file", "", true, 0},
      {"cut short", good.substr(0, good.size() / 2), true, 0},
      {"an object", R"({"id": "x"})", true, 0},
      {"not UTF-8", "[\"\xff\"]", true, 0},
      {"too large", "[" + std::string(MAX_JOB_FILE_BYTES, ' ') + "]", true, 0},
      {"an element of the wrong kind is left out", "[1, \"x\", null]", false, 0},
      {"a job id that is not ours",
       R"([{"id": "../x", "url": "https://youtu.be/dQw4w9WgXcQ", "mode": "video", "quality": 720}])", false, 0},
      {"no link", R"([{"id": "0123456789abcdef0123456789abcdef", "mode": "video", "quality": 720}])", false, 0},
      {"an unknown mode",
       R"([{"id": "0123456789abcdef0123456789abcdef", "url": "https://youtu.be/dQw4w9WgXcQ", "mode": "gif", "quality": 720}])",
       false, 0},
      {"a quality as text",
       R"([{"id": "0123456789abcdef0123456789abcdef", "url": "https://youtu.be/dQw4w9WgXcQ", "mode": "video", "quality": "720"}])",
       false, 0},
      {"the same id twice, the first kept",
       R"([{"id": "0123456789abcdef0123456789abcdef", "url": "https://youtu.be/dQw4w9WgXcQ", "mode": "video", "quality": 720},
           {"id": "0123456789abcdef0123456789abcdef", "url": "https://youtu.be/abcdefghijk", "mode": "audio", "quality": 128}])",
       false, 1},
      {"only what is needed, the rest empty",
       R"([{"id": "0123456789abcdef0123456789abcdef", "url": "https://youtu.be/dQw4w9WgXcQ", "mode": "video", "quality": 720}])",
       false, 1},
  };
  for (const auto& c : cases) {
    // The same path is overwritten for each case, so no text is left from the one before.
    const fs::path file = folder.path() / "jobs.json";
    write_file(file, c.text);
    const LoadedJobs loaded = load_job_file(file);
    EXPECT_EQ(loaded.damaged, c.damaged) << c.name;
    EXPECT_EQ(loaded.jobs.size(), c.jobs) << c.name;
  }
  // A first start has no job file, so a missing one must not be reported as damaged.
  const LoadedJobs missing = load_job_file(folder.path() / "none.json");
  EXPECT_FALSE(missing.damaged);
  EXPECT_TRUE(missing.jobs.empty());
  // A folder by that name exists but cannot be read as a file, so it counts as damaged and not as
  // missing.
  fs::create_directory(folder.path() / "folder.json");
  EXPECT_TRUE(load_job_file(folder.path() / "folder.json").damaged);
  // An ordinary open of a FIFO for reading blocks until someone opens it for writing. Nobody does
  // here, so a reader that waited would hang the start.
  ASSERT_EQ(::mkfifo((folder.path() / "fifo.json").c_str(), 0600), 0);
  EXPECT_TRUE(load_job_file(folder.path() / "fifo.json").damaged);  // and never waits for a writer
}

// A list's video is listed in its list's group again after a stop; a list
// member the file spoils leaves the job a video alone.
TEST(JobFile, KeepsTheListAJobWasAskedForWith) {
  TempFolder folder;
  const fs::path file = folder.path() / "jobs.json";
  JobRecord listed = job(id_of(1), JobStatus::Queued);
  listed.playlist = PlaylistPlace{"PLlist", "A list", 7};
  write_file(file, job_file_text({listed, job(id_of(0), JobStatus::Queued)}));
  // The first and the last match are the same when the word occurs once. They would also be equal
  // if it were absent, which the comparison of the place read back rules out.
  EXPECT_EQ(read_file(file).find("playlist"), read_file(file).rfind("playlist")) << "only on the list's job";
  const LoadedJobs loaded = load_job_file(file);
  ASSERT_EQ(loaded.jobs.size(), 2u);
  // The jobs come back oldest first, so index 0 is the job without a list and index 1 the listed
  // one.
  EXPECT_FALSE(loaded.jobs[0].playlist);
  EXPECT_EQ(loaded.jobs[1].playlist, listed.playlist);

  // Ends right after the playlist key: each case supplies the value, and the loop closes the job
  // and the list.
  const std::string start = R"([{"id": "0123456789abcdef0123456789abcdef", "url": "https://youtu.be/dQw4w9WgXcQ",
                                 "mode": "video", "quality": 720, "playlist": )";
  // A place needs an id and a whole number from 1 up that fits its field; 0, the text "3" and
  // 99999999999, too big for 32 bits, are refused.
  const struct {
    const char* playlist;
    bool kept;
  } cases[] = {
      {R"({"id": "PLx", "title": "T", "index": 3})", true},
      {R"({"id": "PLx", "index": 1})", true},  // a title is not needed
      {R"({"id": "PLx", "title": "T", "index": 0})", false},
      {R"({"id": "PLx", "title": "T", "index": "3"})", false},
      {R"({"id": "PLx", "title": "T", "index": 99999999999})", false},
      {R"({"title": "T", "index": 3})", false},
      {R"("PLx")", false},
  };
  for (const auto& c : cases) {
    write_file(file, start + c.playlist + "}]");
    const LoadedJobs spoilt = load_job_file(file);
    // The job must survive a spoilt place, since its link, mode and quality are enough to retry
    // it.
    ASSERT_EQ(spoilt.jobs.size(), 1u) << c.playlist << ": the job itself stays";
    EXPECT_EQ(spoilt.jobs[0].playlist.has_value(), c.kept) << c.playlist;
  }
}

// A retry after a restart saves into the list's folder again: the folder and
// the number go with the place, and only names the list's title could give
// are read back, since a folder name from the file becomes a path.
TEST(JobFile, KeepsTheListsFolderAndNumberOnlyAsTheListCouldName) {
  TempFolder folder;
  const fs::path file = folder.path() / "jobs.json";
  JobRecord listed = job(id_of(1), JobStatus::Queued);
  listed.playlist = PlaylistPlace{"PLlist", "A list", 7};
  // Contains look-alikes of a colon and a slash, which are ordinary characters in a file name. The
  // check on reading must let them through while it refuses a real slash.
  listed.folder_name = "A list\uFF1A part \u29F8 two";
  listed.name_prefix = "07 - ";
  write_file(file, job_file_text({listed}));
  const LoadedJobs loaded = load_job_file(file);
  ASSERT_EQ(loaded.jobs.size(), 1u);
  EXPECT_EQ(loaded.jobs[0].folder_name, listed.folder_name);
  EXPECT_EQ(loaded.jobs[0].name_prefix, "07 - ");

  // Leaves the playlist object open after its index, so the loop has to close that object, the job
  // and the list.
  const std::string start = R"([{"id": "0123456789abcdef0123456789abcdef", "url": "https://youtu.be/dQw4w9WgXcQ",
                                 "mode": "video", "quality": 720, "playlist": {"id": "PLx", "index": 3, )";
  // Folder and prefix stand or fall together: a good folder with a bad or missing prefix loses
  // both. The number needs at least two digits and the exact ending " - ", so "03 - " and "003 - "
  // pass while "3 - " and "03 -" do not.
  const struct {
    const char* members;
    bool kept;
  } cases[] = {
      {R"("folder": "My list", "prefix": "003 - ")", true},
      {R"("folder": "..", "prefix": "03 - ")", false},
      {R"("folder": ".", "prefix": "03 - ")", false},
      {R"("folder": "../../.ssh", "prefix": "03 - ")", false},
      {R"("folder": "a/b", "prefix": "03 - ")", false},
      {R"("folder": "/tmp", "prefix": "03 - ")", false},
      {R"("folder": "$HOME", "prefix": "03 - ")", false},
      {R"("folder": "tab\there", "prefix": "03 - ")", false},
      {R"("folder": "trailing. ", "prefix": "03 - ")", false},
      {R"("folder": "", "prefix": "03 - ")", false},
      {R"("folder": "My list", "prefix": "../ - ")", false},
      {R"("folder": "My list", "prefix": "3 - ")", false},
      {R"("folder": "My list", "prefix": "03 -")", false},
      {R"("folder": "My list")", false},
      {R"("folder": 3, "prefix": "03 - ")", false},
  };
  for (const auto& c : cases) {
    write_file(file, start + c.members + "}}]");
    const LoadedJobs read = load_job_file(file);
    ASSERT_EQ(read.jobs.size(), 1u) << c.members;
    // A refused folder costs only the folder and the number; the job is still shown in its list's
    // group.
    ASSERT_TRUE(read.jobs[0].playlist) << c.members << ": the place itself stays";
    EXPECT_EQ(!read.jobs[0].folder_name.empty(), c.kept) << c.members;
    EXPECT_EQ(!read.jobs[0].name_prefix.empty(), c.kept) << c.members;
  }
}

TEST(JobFile, VideoIdsComeFromTheLinkNotTheFile) {
  TempFolder folder;
  const fs::path file = folder.path() / "jobs.json";
  // The stored id contradicts the link on purpose. Deriving it from the link keeps the two from
  // disagreeing, whatever the file says.
  write_file(file, R"([{"id": "0123456789abcdef0123456789abcdef", "url": "https://youtu.be/dQw4w9WgXcQ",
                        "mode": "video", "quality": 720, "videoId": "somethingElse"}])");
  const LoadedJobs loaded = load_job_file(file);
  ASSERT_EQ(loaded.jobs.size(), 1u);
  EXPECT_EQ(loaded.jobs[0].video_id, "dQw4w9WgXcQ");
}

TEST(JobFile, AStartListsTheLastRunsJobsAsInterruptedUnderTheirIds) {
  TempFolder folder;
  const fs::path file = folder.path() / "jobs.json";
  // Given progress so that the checks on the restored job can show it is gone.
  JobRecord running = job(id_of(1), JobStatus::Downloading, "abcdefghijk");
  running.percent = 55;
  running.downloaded_bytes = 1000;
  write_file(file, job_file_text({running, job(id_of(0), JobStatus::Queued)}));

  JobTable jobs;
  // Enters the jobs in the table and returns them as well, so the count and the table are checked
  // separately.
  const std::vector<JobRecord> restored = restore_interrupted_jobs(file, jobs);
  ASSERT_EQ(restored.size(), 2u);
  // Entered oldest first, so the list keeps its order: the most recent first.
  const std::vector<JobRecord> listed = jobs.copy_jobs();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].id, id_of(1));
  EXPECT_EQ(listed[1].id, id_of(0));
  // Holds for both, though one was downloading and the other still queued when the run ended.
  for (const JobRecord& record : listed) {
    EXPECT_EQ(record.status, JobStatus::Error);
    EXPECT_EQ(record.error_kind, FailureKind::Interrupted);
    EXPECT_EQ(record.error, std::string(sentences::INTERRUPTED.text));
    EXPECT_TRUE(kept_across_runs(record));  // listed again after another stop, until retried or removed
  }
  // The view must carry the link, mode and quality, because a retry is asked for with these.
  const Json view = to_list_json(listed[0]);
  EXPECT_EQ(view["status"], "error");
  EXPECT_EQ(view["code"], "interrupted");
  EXPECT_EQ(view["error"], "Quorvane stopped before this download finished. Retry to continue where it left off.");
  EXPECT_EQ(view["url"], "https://www.youtube.com/watch?v=abcdefghijk");
  EXPECT_EQ(view["mode"], "video");
  EXPECT_EQ(view["quality"], 720);
  EXPECT_EQ(view["title"], "A \"clip\" ü");
  EXPECT_EQ(view["channel"], "Channel");
  EXPECT_EQ(view["thumbnail"], "https://i.ytimg.com/vi/abcdefghijk/hq.jpg");
  // Was 55 before the stop. Progress is not stored, so the restored job starts from 0 and its byte
  // count is null, not 0.
  EXPECT_EQ(view["percent"], 0);
  EXPECT_TRUE(view["downloadedBytes"].is_null());
  EXPECT_EQ(listed[0].video_id, "abcdefghijk");
  EXPECT_TRUE(fs::exists(file));  // rewritten by the writer, not taken away
}

TEST(JobFile, ADamagedFileIsKeptAsideAndTheStartGoesOn) {
  TempFolder folder;
  const fs::path file = folder.path() / "jobs.json";
  // Breaks off in the middle of an object, as a write that was cut short would.
  write_file(file, "[{\"id\": ");
  JobTable jobs;
  // Damage must not stop the start: the call returns no jobs and leaves the table empty.
  EXPECT_TRUE(restore_interrupted_jobs(file, jobs).empty());
  EXPECT_EQ(jobs.size(), 0u);
  EXPECT_FALSE(fs::exists(file));
  // Lists the whole folder, so the single entry expected below also proves that no temporary or
  // second copy was left behind.
  std::vector<std::string> aside;
  for (const auto& entry : fs::directory_iterator(folder.path())) aside.push_back(entry.path().filename().string());
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_TRUE(aside[0].starts_with("jobs.damaged-") && aside[0].ends_with(".json")) << aside[0];
  // The bytes must be unchanged, since the set-aside copy is all that remains of the lost list.
  EXPECT_EQ(read_file(folder.path() / aside[0]), "[{\"id\": ");
}

}  // namespace
}  // namespace quorvane
