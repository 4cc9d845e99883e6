// What a download that ended without its file leaves, and who may remove it.
#include "downloads/partial_cleanup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "downloads/output_names.h"
#include "support/temp_folder.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> names_left(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void add_files(const fs::path& folder, const std::vector<std::string>& names) {
  for (const std::string& name : names) std::ofstream(folder / name) << "bytes";
}

TEST(PartialCleanup, RemovesOnlyThePartialFilesOfItsNamePart) {
  const std::vector<std::string> files = {
      "Clip [abcdefghijk].f1.mp4.part",   "Clip [abcdefghijk].f2.m4a.ytdl",   "Clip [abcdefghijk].temp.mp4",
      "Clip [abcdefghijk] 360p.f1.mp4.part", "Clip [abcdefghijk] 720p.f1.mp4", "Clip [abcdefghijk] 192 kbps.webm.part",
      "Other [otherid1234].f1.mp4.part",  "notes.txt"};
  const struct {
    const char* what;
    std::string name_part;
    std::vector<std::string> removed;
  } cases[] = {
      {"the plain name", "[abcdefghijk].",
       {"Clip [abcdefghijk].f1.mp4.part", "Clip [abcdefghijk].f2.m4a.ytdl", "Clip [abcdefghijk].temp.mp4"}},
      {"one quality's name", "[abcdefghijk] 360p.", {"Clip [abcdefghijk] 360p.f1.mp4.part"}},
      {"an MP3's name", "[abcdefghijk] 192 kbps.", {"Clip [abcdefghijk] 192 kbps.webm.part"}},
      {"an unknown id", "", {}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    const TempFolder temp;
    add_files(temp.path(), files);
    fs::create_directory(temp.path() / "Clip [abcdefghijk].d");  // folders stay
    std::vector<std::string> removed = remove_partial_files(temp.path(), test.name_part);
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, test.removed);
    for (const std::string& name : files) {
      const bool gone = std::find(test.removed.begin(), test.removed.end(), name) != test.removed.end();
      EXPECT_EQ(fs::exists(temp.path() / name), !gone) << name;
    }
    EXPECT_TRUE(fs::is_directory(temp.path() / "Clip [abcdefghijk].d"));
  }
}

TEST(PartialCleanup, RemovesOnlyTheFinalFilesTheDownloadCreated) {
  const struct {
    const char* what;
    std::vector<std::string> before;  // in the download folder before the engine ran
    std::vector<std::string> after;   // added while it ran
    MediaMode mode;
    std::string name_part;
    std::optional<std::string> reported;
    std::vector<std::string> left;
  } cases[] = {
      {"a truncated file under the plain name", {}, {"Clip [abcdefghijk].mp4"}, MediaMode::Video, "[abcdefghijk].",
       std::nullopt, {}},
      {"a file that was there already", {"Clip [abcdefghijk].mp4"}, {}, MediaMode::Video, "[abcdefghijk].",
       std::nullopt, {"Clip [abcdefghijk].mp4"}},
      {"the other mode's file, finished meanwhile", {}, {"Clip [abcdefghijk].mp3", "Clip [abcdefghijk].webm"},
       MediaMode::Audio, "[abcdefghijk].", std::nullopt, {"Clip [abcdefghijk].webm"}},
      {"another quality's file", {}, {"Clip [abcdefghijk] 720p.mp4", "Clip [abcdefghijk] 360p.mp4"}, MediaMode::Video,
       "[abcdefghijk] 360p.", std::nullopt, {"Clip [abcdefghijk] 720p.mp4"}},
      {"the file the engine reported, of another kind", {}, {"Clip [abcdefghijk].m4a"}, MediaMode::Video,
       "[abcdefghijk].", "Clip [abcdefghijk].m4a", {}},
      {"a reported file that was there already", {"Clip [abcdefghijk].m4a"}, {}, MediaMode::Video,
       "[abcdefghijk].", "Clip [abcdefghijk].m4a", {"Clip [abcdefghijk].m4a"}},
      // Nothing says whether these were there before.
      {"a reported file without the name part", {}, {"Unrelated.mp4"}, MediaMode::Video, "[abcdefghijk].",
       "Unrelated.mp4", {"Unrelated.mp4"}},
      {"an unknown id", {}, {"Clip [NA] 360p.mp4"}, MediaMode::Video, "", "Clip [NA] 360p.mp4",
       {"Clip [NA] 360p.mp4"}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    const TempFolder temp;
    add_files(temp.path(), test.before);
    const std::set<std::string> before = names_before(temp.path(), test.name_part);
    add_files(temp.path(), test.after);
    remove_created_files(temp.path(), test.name_part, test.mode, before, test.reported);
    EXPECT_EQ(names_left(temp.path()), test.left);
  }

  // A link under the final name goes; what it leads to stays.
  const TempFolder temp;
  add_files(temp.path(), {"target.mp4"});
  fs::create_symlink(temp.path() / "target.mp4", temp.path() / "Clip [abcdefghijk].mp4");
  remove_created_files(temp.path(), "[abcdefghijk].", MediaMode::Video, {});
  EXPECT_EQ(names_left(temp.path()), std::vector<std::string>{"target.mp4"});
}

TEST(PartialCleanup, OnlyFailuresNoRetryContinuesEndForGood) {
  const struct {
    FailureKind kind;
    bool for_good;
    bool removes;
  } cases[] = {
      {FailureKind::Restricted, true, true},   {FailureKind::Unavailable, true, true},
      {FailureKind::NoDownload, true, true},   {FailureKind::QualityGone, true, true},
      {FailureKind::Live, true, true},         {FailureKind::DiskFull, false, true},
      {FailureKind::Network, false, false},    {FailureKind::TimedOut, false, false},
      {FailureKind::Stalled, false, false},    {FailureKind::RateLimited, false, false},
      {FailureKind::Blocked, false, false},    {FailureKind::Refused, false, false},
      {FailureKind::Interrupted, false, false}, {FailureKind::Stopping, false, false},
      {FailureKind::EngineOutdated, false, false}, {FailureKind::Internal, false, false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(std::string(failure_code(test.kind)));
    EXPECT_EQ(ends_for_good(test.kind), test.for_good);
    EXPECT_EQ(removes_partial_files(test.kind), test.removes);
  }
}

TEST(PartialCleanup, APlainNameSharedByBothModesIsClearedByTheLastToEnd) {
  const TempFolder folder;
  OutputNames names;
  const fs::path where = folder.path();
  {
    std::optional<OutputNames::Claim> video(names.claim(where, "abcdefghijk", MediaMode::Video, 360, {}));
    EXPECT_EQ(video->name_part(), "[abcdefghijk].");
    const OutputNames::Claim audio = names.claim(where, "abcdefghijk", MediaMode::Audio, 192, {});
    EXPECT_EQ(audio.name_part(), "[abcdefghijk].");
    // The video failed for good while the MP3 still runs: its files wait.
    EXPECT_FALSE(names.remove_partials(*video, true).allowed());
    video.reset();
    // The MP3 ends: it is given the removal owed, whatever its own end.
    const OutputNames::PartialRemoval removal = names.remove_partials(audio, false);
    EXPECT_TRUE(removal.allowed());
    // Meanwhile a new download of the video takes its quality's name.
    const OutputNames::Claim during = names.claim(where, "abcdefghijk", MediaMode::Video, 720, {});
    EXPECT_EQ(during.name_part(), "[abcdefghijk] 720p.");
    EXPECT_FALSE(names.remove_partials(audio, false).allowed());  // nothing owed any more
  }
  {
    const OutputNames::Claim again = names.claim(where, "abcdefghijk", MediaMode::Audio, 320, {});
    EXPECT_EQ(again.name_part(), "[abcdefghijk].");
    EXPECT_TRUE(names.remove_partials(again, true).allowed());  // alone
  }
  // A quality's name is its download's alone; a name part being removed is not removed twice.
  const OutputNames::Claim first = names.claim(where, "abcdefghijk", MediaMode::Video, 720, {});
  const OutputNames::Claim quality = names.claim(where, "abcdefghijk", MediaMode::Video, 1080, {});
  EXPECT_EQ(quality.name_part(), "[abcdefghijk] 1080p.");
  const OutputNames::PartialRemoval once = names.remove_partials(quality, true);
  EXPECT_TRUE(once.allowed());
  EXPECT_FALSE(names.remove_partials(quality, false).allowed());
  EXPECT_FALSE(names.remove_partials(first, false).allowed());  // its end asks for none
  // Without the video's id nothing carries a name part to remove by.
  EXPECT_FALSE(names.remove_partials(names.claim(where, "", MediaMode::Video, 720, {}), true).allowed());
}

}  // namespace
}  // namespace quorvane
