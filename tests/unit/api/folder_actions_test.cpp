// Which folder a finished file is looked for in: only one a history entry
// records for that very name.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "api/folder_actions.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

TEST(FolderActions, AFileIsLookedForOnlyWhereItsHistoryEntrySaysItWasSaved) {
  const fs::path default_folder = "/home/someone/Downloads/Quorvane";
  const std::vector<HistoryItem> history = {
      HistoryEntry{.filename = "chosen.mp4", .folder = "/media/disk/Films"},
      HistoryEntry{.filename = "default.mp3"},
      HistoryEntry{.filename = "../escape.mp4"},
      // An item that is no entry (a member too many) vouches for no file.
      Json{{"filename", "edited.mp4"}, {"folder", "/etc"}, {"extra", 1}},
      Json{{"title", "No name"}},
  };
  const struct {
    Json filename;
    std::optional<fs::path> folder;
  } cases[] = {
      {"chosen.mp4", fs::path("/media/disk/Films")},
      {"default.mp3", default_folder},
      // The name is checked as a name when the file is looked for, not here.
      {"../escape.mp4", default_folder},
      {"never-saved.mp4", std::nullopt},
      {"edited.mp4", std::nullopt},
      {"Chosen.mp4", std::nullopt},
      {"chosen.mp4 ", std::nullopt},
      {"", std::nullopt},
      {nullptr, std::nullopt},
      {5, std::nullopt},
      {Json::array({"chosen.mp4"}), std::nullopt},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.filename.dump());
    EXPECT_EQ(folder_of_finished_file(history, test.filename, default_folder), test.folder);
  }
  EXPECT_EQ(folder_of_finished_file({}, "chosen.mp4", default_folder), std::nullopt);
}

}  // namespace
}  // namespace quorvane
