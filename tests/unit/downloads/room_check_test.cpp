// The room a download needs before it starts: the figures, the sentence,
// and the download route on a small file system.
#include "downloads/room_check.h"

#include <gtest/gtest.h>

#include <map>

#include "api/download_facts.h"
#include "api/routes.h"
#include "common/json_text.h"
#include "common/sentences.h"
#include "downloads/progress.h"
#include "support/small_disk.h"
#include "support/test_context.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

// Decimal megabytes, as in the texts. The wide type matters: 5000 * MB is 5,000,000,000, more than
// a 32-bit int holds.
constexpr std::uintmax_t MB = 1000 * 1000;

TEST(FreeSpace, SizesAreWrittenAsThePageWritesThem) {
  const struct {
    double bytes;
    const char* text;
  } cases[] = {
      {0, "0 KB"},           {204800, "205 KB"},      {999400, "999 KB"},     {1e6, "1 MB"},
      {310 * 1e6, "310 MB"}, {999.4e6, "999 MB"},     {1e9, "1.0 GB"},        {1.2e9, "1.2 GB"},
      {2.64e9, "2.6 GB"},    {12.34e9, "12.3 GB"},
  };
  for (const auto& test : cases) EXPECT_EQ(size_text(test.bytes), test.text) << test.bytes;
}

// The folders' room as a test gives it, by path.
FreeSpaceReader figures(std::map<std::string, std::optional<FreeSpace>> rooms) {
  // The lambda takes over the map, so the reader stays valid after this function returns. at()
  // throws for a path the test did not give, so measuring some other folder fails the test.
  return [rooms = std::move(rooms)](const fs::path& folder) { return rooms.at(folder.string()); };
}

// The limits include a margin. Where the file is made, 2.1 times the estimate is needed: 2100 MB
// for 1000. A download folder on its own disk needs 1.1 times: 1100 MB pass and 1099 are refused.
// On one disk the larger need covers both folders.
TEST(FreeSpace, ADownloadNeedsTwiceItsSizeWhereItIsMadeAndOnceWhereItGoes) {
  const NamedFolder downloads{"/home/me/Downloads/Quorvane", "Downloads / Quorvane"};
  const NamedFolder partial{"/home/me/Library/Caches/Quorvane/temp", "Quorvane's temporary folder"};
  // The table's sentences stop at "free."; the check below puts this ending in its place.
  const std::string end = " free. Free some space, then try again.";
  const struct {
    const char* what;
    std::uintmax_t estimate;
    // The first number is the device, and equal numbers make the two folders one file system.
    // Empty means the room could not be read; nothing is refused then, even if the other folder
    // has 0 bytes free.
    std::optional<FreeSpace> downloads_room;
    std::optional<FreeSpace> partial_room;
    std::string refusal;  // "" for none
  } cases[] = {
      // One file system: the streams and the merged file side by side, then a move within it.
      {"one disk with room", 1000 * MB, FreeSpace{1, 2100 * MB}, FreeSpace{1, 2100 * MB}, ""},
      {"one disk a little short", 1000 * MB, FreeSpace{1, 2099 * MB}, FreeSpace{1, 2099 * MB},
       "This download needs about 2.1 GB, but Downloads / Quorvane has 2.1 GB free."},
      {"one disk far short", 600 * MB, FreeSpace{1, 310 * MB}, FreeSpace{1, 310 * MB},
       "This download needs about 1.3 GB, but Downloads / Quorvane has 310 MB free."},
      // Two file systems: the download folder gets the file once.
      {"a download folder with room for the file only", 1000 * MB, FreeSpace{1, 1100 * MB},
       FreeSpace{2, 5000 * MB}, ""},
      {"a download folder short", 1000 * MB, FreeSpace{1, 1099 * MB}, FreeSpace{2, 5000 * MB},
       "This download needs about 1.1 GB, but Downloads / Quorvane has 1.1 GB free."},
      {"a temporary folder short", 100 * MB, FreeSpace{1, 5000 * MB}, FreeSpace{2, 150 * MB},
       "This download needs about 210 MB, but Quorvane's temporary folder has 150 MB free."},
      {"both short: the download folder is named", 100 * MB, FreeSpace{1, 0}, FreeSpace{2, 0},
       "This download needs about 110 MB, but Downloads / Quorvane has 0 KB free."},
      {"a small MP3", 300000, FreeSpace{1, 204800}, FreeSpace{1, 204800},
       "This download needs about 630 KB, but Downloads / Quorvane has 205 KB free."},
      // What cannot be known refuses nothing: the download itself will say.
      {"no estimate", 0, FreeSpace{1, 0}, FreeSpace{1, 0}, ""},
      {"the download folder's room unknown", 1000 * MB, std::nullopt, FreeSpace{2, 0}, ""},
      {"the temporary folder's room unknown", 1000 * MB, FreeSpace{1, 0}, std::nullopt, ""},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    const auto refused = missing_space(
        test.estimate, downloads, partial,
        figures({{downloads.path.string(), test.downloads_room}, {partial.path.string(), test.partial_room}}));
    if (test.refusal.empty()) {
      // The message is only built when the check fails, that is when refused holds a value, so an
      // empty one is not read.
      EXPECT_FALSE(refused) << refused->sentence;
      continue;
    }
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->kind, FailureKind::NoSpace);
    // Cuts the six characters " free." off the table's text before the full ending is added.
    EXPECT_EQ(refused->sentence, test.refusal.substr(0, test.refusal.size() - std::string(" free.").size()) + end);
  }
}

TEST(FreeSpace, AFolderNotMadeYetIsMeasuredOnTheDiskThatWillHoldIt) {
  const TempFolder temp;
  const auto existing = free_space_of(temp.path());
  // Three levels are missing here, so looking only at the direct parent would find nothing to
  // measure.
  const auto to_come = free_space_of(temp.path() / "not" / "made" / "yet");
  ASSERT_TRUE(existing);
  ASSERT_TRUE(to_come);
  EXPECT_EQ(to_come->device, existing->device);
  // The two free figures are not compared with each other, since other programs may write to the
  // disk between the calls.
  EXPECT_GT(to_come->free_bytes, 0u);
}

// POST /api/download through the route table.
Response post_download(testing::TestContext& context, const Json& body) {
  // Calls the route's own handler with the context's services, so a test sees the status and body
  // it answers with.
  const Route* route = find_route(Route::Method::Post, "/api/download");
  return answer_guarded(
      [&] { return route->answer(Request{"/api/download", "/api/download", body}, context.services); });
}

// One quality for each outcome on a 200k disk: 720p is far too large, 360p has no size and so
// cannot be refused, and the 50000 bytes of audio fit.
VideoCard card_with_sizes() {
  return VideoCard{.id = "SpaceVid001",
                   .title = "Big",
                   .video_qualities = {{.value = 720, .label = "720p", .size = 1200 * MB},
                                       {.value = 360, .label = "360p"}},
                   .audio_qualities = {{.value = 192, .label = "192 kbps", .size = 50000}}};
}

// The small disk holds only the download folder, so the file counts once there: 1.1 * 1200 MB =
// 1320 MB, written as 1.3 GB. The disk's 204800 bytes read as 205 KB.
TEST(FreeSpace, ADownloadTheFoldersHaveNoRoomForIsRefusedBeforeItStarts) {
  testing::TestContext context;
  const testing::SmallDisk disk(context.locations.DOWNLOAD_DIR, "200k");
  // Where such a disk cannot be mounted the test is skipped, with the reason, as the real disk
  // would give other figures.
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  // The route finds the sizes under this id, which must match the one in the posted URLs.
  context.records.keep("SpaceVid001", Json{{"id", "SpaceVid001"}}, card_with_sizes());
  const struct {
    const char* what;
    Json body;
    int status;
    // Compared only for a refusal; an accepted download answers with a job id instead.
    std::string answer;
  } cases[] = {
      {"a size the small disk cannot hold",
       Json{{"url", "https://youtu.be/SpaceVid001"}, {"mode", "video"}, {"quality", 720}}, 502,
       R"({"error": "This download needs about 1.3 GB, but )" + std::string(sentences::DEFAULT_FOLDER_NAME) + R"( has 205 KB free. )"
       R"(Free some space, then try again.", "code": "no-space"})"},
      {"a quality without a size", Json{{"url", "https://youtu.be/SpaceVid001"}, {"mode", "video"}, {"quality", 360}},
       202, ""},
      {"a size that fits", Json{{"url", "https://youtu.be/SpaceVid001"}, {"mode", "audio"}, {"quality", 192}}, 202, ""},
      {"a video the server knows nothing of",
       Json{{"url", "https://youtu.be/Unknown0001"}, {"mode", "video"}, {"quality", 720}}, 202, ""},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    const std::size_t jobs_before = context.jobs.size();
    const Response answer = post_download(context, test.body);
    EXPECT_EQ(answer.status, test.status);
    if (test.status != 202) {
      EXPECT_EQ(to_json_text(answer.body), test.answer);
      EXPECT_EQ(context.jobs.size(), jobs_before);  // no job was entered
    } else {
      // Waits for the accepted job, so it is no longer running when the next case is posted.
      context.wait_for_end(answer.body["jobId"].get<std::string>());
    }
  }

  // A chosen folder is named by its last part.
  const fs::path music = context.temp.path() / "home" / "Music";
  const testing::SmallDisk chosen_disk(music, "100k");
  // A failure and not a skip: the first disk could be mounted, so this one should be too.
  ASSERT_TRUE(chosen_disk.mounted());
  context.services.settings.change([&](Settings& settings) { settings.download_folder = music; });
  const Response answer = post_download(context, {{"url", "https://youtu.be/SpaceVid001"}, {"mode", "video"}, {"quality", 720}});
  EXPECT_EQ(answer.body["error"], "This download needs about 1.3 GB, but Music has 102 KB free. Free some space, then try again.");
  // A chosen folder that has gone is the download's to report: no other disk is measured for it.
  context.services.settings.change([&](Settings& settings) { settings.download_folder = music / "gone"; });
  // The missing folder lies on the 100k disk. Measuring its parent would refuse the download, so
  // the 202 shows that this was not done.
  const Response gone = post_download(context, {{"url", "https://youtu.be/SpaceVid001"}, {"mode", "video"}, {"quality", 720}});
  EXPECT_EQ(gone.status, 202) << to_json_text(gone.body);
  // The job was accepted, so the missing folder shows only in how it ends.
  EXPECT_EQ(context.wait_for_end(gone.body["jobId"].get<std::string>()).error_kind, FailureKind::LocalFolder);
}

}  // namespace
}  // namespace quorvane
