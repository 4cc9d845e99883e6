// A download folder on a small file system, with the real engine and ffmpeg
// fetching local media: a full disk ends the downloads and leaves nothing of
// them behind, so that once space is freed they are saved under their own names.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "common/json_text.h"
#include "support/current_engine.h"
#include "support/download_client.h"
#include "support/engine_server.h"
#include "support/local_media.h"
#include "support/small_disk.h"

namespace quorvane::testing {
namespace {

namespace fs = std::filesystem;

// The names in `folder` that carry `marker`.
std::vector<std::string> names_with(const fs::path& folder, const std::string& marker) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (name.find(marker) != std::string::npos) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

class FullDisk : public ::testing::TestWithParam<std::string> {};

TEST_P(FullDisk, DownloadsThatFindTheDiskFullLeaveNothingAndSucceedUnderTheirOwnNamesOnceThereIsRoom) {
  const LocalMedia media;
  const std::unique_ptr<EngineServer> server = EngineServer::start(GetParam(), media);
  if (!server) GTEST_SKIP() << CURRENT_ENGINE_ABSENT;
  const fs::path downloads = server->downloads();
  const fs::path partial = compute_locations({}, downloads.parent_path().parent_path()).CACHE_DIR / "temp";
  SmallDisk disk(downloads, "100k");
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  const int port = server->port();
  // The 360p MP4 (about 358 KB) and the MP3s (about 160 and 128 KB) are each
  // larger than the disk: the move into the download folder fills it.
  const struct {
    const char* mode;
    long long quality;
    const char* filename;
  } downloads_made[] = {
      {"video", 360, "DashVideo01 [DashVideo01].mp4"},
      {"audio", 320, "DashVideo01 [DashVideo01].mp3"},
      {"audio", 256, "DashVideo01 [DashVideo01] 256 kbps.mp3"},
  };
  for (const auto& download : downloads_made) {
    SCOPED_TRACE(std::string(download.mode) + " " + std::to_string(download.quality));
    const Json end = follow_job(port, start_download(port, "DashVideo01", download.mode, download.quality)).back();
    EXPECT_EQ(end["status"], "error") << to_json_text(end);
    EXPECT_EQ(end.value("code", ""), "disk-full") << to_json_text(end);
    EXPECT_EQ(names_with(downloads, ""), std::vector<std::string>{});  // nothing truncated, nothing empty
    EXPECT_EQ(names_with(partial, "[DashVideo01]"), std::vector<std::string>{});  // the space is given back
  }
  EXPECT_EQ(history_items(port), Json::array());

  ASSERT_TRUE(disk.resize("20m"));
  for (const auto& download : downloads_made) {
    SCOPED_TRACE(std::string(download.mode) + " " + std::to_string(download.quality) + " with room");
    const Json end = follow_job(port, start_download(port, "DashVideo01", download.mode, download.quality)).back();
    EXPECT_EQ(end["status"], "done") << to_json_text(end);
    EXPECT_EQ(end.value("filename", ""), download.filename);
  }
  EXPECT_EQ(names_with(downloads, ""),
            (std::vector<std::string>{"DashVideo01 [DashVideo01] 256 kbps.mp3", "DashVideo01 [DashVideo01].mp3",
                                      "DashVideo01 [DashVideo01].mp4"}));
  EXPECT_EQ(history_items(port).size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(BothEngines, FullDisk, ::testing::Values("debian", "current"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace quorvane::testing
