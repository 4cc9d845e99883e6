// Handing a held file to the desktop's openers (the recording stand-ins,
// started as real processes): a file whose name was given to something else
// between the check and the hand-off reaches no opener.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "processes/desktop_open.h"
#include "support/opener_calls.h"
#include "support/temp_folder.h"

namespace quorvane::testing {
namespace {

namespace fs = std::filesystem;

#if defined(__APPLE__)
TEST(DesktopOpen, HandsOverOnlyAFileItsPathStillNames) { GTEST_SKIP() << "open(1) is called by its full path"; }
#else

struct OpenerFolders {
  TempFolder root;
  fs::path folder = root.path() / "Downloads";
  fs::path record = root.path() / "opened.jsonl";
  OpenerFolders() {
    fs::create_directories(folder);
    std::ofstream(root.path() / "secret.txt") << "secret";
    std::ofstream(folder / "clip [x].mp4") << "clip";
  }
};

TEST(DesktopOpen, HandsOverOnlyAFileItsPathStillNames) {
  const struct {
    const char* what;
    void (*swap)(const fs::path& folder);
  } cases[] = {
      {"nothing swapped", nullptr},
      {"a link out swapped in",
       [](const fs::path& folder) {
         fs::create_symlink(folder.parent_path() / "secret.txt", folder / "swap");
         fs::rename(folder / "swap", folder / "clip [x].mp4");
       }},
      {"another file swapped in",
       [](const fs::path& folder) {
         std::ofstream(folder / "swap") << "other";
         fs::rename(folder / "swap", folder / "clip [x].mp4");
       }},
      {"removed", [](const fs::path& folder) { fs::remove(folder / "clip [x].mp4"); }},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    const OpenerFolders setup;
    const RecordingOpeners openers(setup.record);
    const auto opened = HeldFile::open(setup.folder, "clip [x].mp4");
    const auto revealed = HeldFile::open(setup.folder, "clip [x].mp4");
    ASSERT_TRUE(opened && revealed);
    const std::string path = opened->path();
    // The swap is held between the check and the hand-off.
    if (test.swap) test.swap(setup.folder);
    const bool handed = test.swap == nullptr;
    EXPECT_EQ(open_file(*opened), handed);
    EXPECT_EQ(reveal_file(*revealed), handed);
    // The folder last, as a marker: openers started before it were recorded first.
    open_folder(setup.folder.string());
    const auto calls = recorded_opener_calls(setup.record, handed ? 3 : 1);
    ASSERT_EQ(calls.size(), handed ? 3u : 1u);
    // Each runs in the background, so the order they were recorded in is theirs.
    std::vector<std::string> recorded, expected;
    for (const Json& call : calls) recorded.push_back(to_json_text(call));
    if (handed) {
      const std::string uri = "file://" + fs::canonical(setup.folder).string() + "/clip%20%5Bx%5D.mp4";
      expected.push_back(to_json_text(Json::array({"xdg-open", path})));
      expected.push_back(to_json_text(Json::array({"gdbus", "call", "--session", "--dest", "org.freedesktop.FileManager1",
                                                   "--object-path", "/org/freedesktop/FileManager1", "--method",
                                                   "org.freedesktop.FileManager1.ShowItems", "['" + uri + "']", "''"})));
    }
    expected.push_back(to_json_text(Json::array({"xdg-open", setup.folder.string()})));
    std::sort(recorded.begin(), recorded.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(recorded, expected);
  }
}

#endif

}  // namespace
}  // namespace quorvane::testing
