// What the start leaves in the partial folder: the files a listed job can
// continue, for a week at most.
#include "downloads/partial_sweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/temp_folder.h"
#include "support/test_files.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(PartialSweep, AFileStaysWhileAListedJobCanContinueItForAWeekAtMost) {
  const std::vector<std::string> listed = {"dQw4w9WgXcQ", "abc-_DEF123"};
  const auto week = PARTIAL_FILES_KEPT_FOR;
  const struct {
    const char* name;
    std::string file;
    fs::file_time_type::duration age;
    bool stays;
  } cases[] = {
      {"a stream's part", "Never Gonna [dQw4w9WgXcQ].f137.mp4.part", 1h, true},
      {"its fragment index", "Never Gonna [dQw4w9WgXcQ].f137.mp4.ytdl", 1h, true},
      {"a fragment", "Never Gonna [dQw4w9WgXcQ].f137.mp4.part-Frag3", 1h, true},
      {"a name that carries its quality", "Never Gonna [dQw4w9WgXcQ] 360p.f134.mp4.part", 1h, true},
      {"the other listed video", "Title [abc-_DEF123].temp.mp3", 1h, true},
      {"just written", "Title [abc-_DEF123].f251.webm.part", 0h, true},
      {"a video nobody lists", "Other [zzzzzzzzzzz].f137.mp4.part", 1h, false},
      {"the id without its brackets", "dQw4w9WgXcQ.f137.mp4.part", 1h, false},
      {"the id within a longer one", "Title [xdQw4w9WgXcQ].mp4.part", 1h, false},
      {"a listed video's, a week old", "Never Gonna [dQw4w9WgXcQ].f137.mp4.part", week, false},
      {"a listed video's, nearly a week old", "Never Gonna [dQw4w9WgXcQ].f137.mp4.part", week - 1min, true},
      {"anything else", "notes.txt", 1h, false},
  };
  for (const auto& c : cases) EXPECT_EQ(partial_file_stays(c.file, c.age, listed), c.stays) << c.name;
  // No job listed, or one whose link named no video: nothing stays.
  EXPECT_FALSE(partial_file_stays("Title [dQw4w9WgXcQ].mp4.part", 1h, {}));
  EXPECT_FALSE(partial_file_stays("Title [].mp4.part", 1h, {""}));
}

TEST(PartialSweep, TheSweepRemovesTheRestAndLeavesFoldersAlone) {
  TempFolder folder;
  const fs::path partial = folder.path() / "temp";
  const auto now = fs::file_time_type::clock::now();
  const struct {
    std::string name;
    fs::file_time_type::duration age;
  } files[] = {
      {"Kept [dQw4w9WgXcQ].f137.mp4.part", 2h},
      {"Kept [dQw4w9WgXcQ].f137.mp4.ytdl", 2h},
      {"Old [dQw4w9WgXcQ].f140.m4a.part", PARTIAL_FILES_KEPT_FOR + 1h},
      {"Gone [zzzzzzzzzzz].f137.mp4.part", 2h},
  };
  for (const auto& file : files) {
    testing::write_file(partial / file.name, "bytes");
    fs::last_write_time(partial / file.name, now - file.age);
  }
  fs::create_directory(partial / "a folder [zzzzzzzzzzz]");
  fs::create_symlink("/etc/passwd", partial / "link [zzzzzzzzzzz]");

  EXPECT_EQ(sweep_partial_files(partial, {"dQw4w9WgXcQ"}, now), 3u);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(partial)) left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"Kept [dQw4w9WgXcQ].f137.mp4.part", "Kept [dQw4w9WgXcQ].f137.mp4.ytdl",
                                            "a folder [zzzzzzzzzzz]"}));
  EXPECT_TRUE(fs::exists("/etc/passwd"));  // a link goes, never what it names
  EXPECT_EQ(sweep_partial_files(folder.path() / "missing", {}, now), 0u);  // no folder yet: nothing to do
}

}  // namespace
}  // namespace quorvane
