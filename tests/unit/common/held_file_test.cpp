// Finding a finished file by its name inside its folder without following a
// link, and telling when its name has since been given to something else.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "common/held_file.h"
#include "support/temp_folder.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

struct Folders {
  TempFolder root;
  fs::path folder = root.path() / "Downloads";
  fs::path outside = root.path() / "secret.txt";
  Folders() {
    fs::create_directories(folder / "sub");
    std::ofstream(outside) << "secret";
    std::ofstream(folder / "clip.mp4") << "clip";
    std::ofstream(folder / "Café, 'quoted' & [x].mp4") << "clip";
    std::ofstream(folder / "sub" / "inner.mp4") << "inner";
    fs::create_symlink(outside, folder / "out.txt");
    fs::create_symlink("clip.mp4", folder / "beside.mp4");
    fs::create_symlink("sub", folder / "linked-sub");
    ::mkfifo((folder / "pipe.mp4").c_str(), 0600);
    fs::create_symlink(folder, root.path() / "link-to-downloads");
  }
  std::string path_of(const std::string& name) const { return (fs::canonical(folder) / name).string(); }
};

TEST(HeldFile, OnlyARegularFileNamedDirectlyInTheFolderIsHeld) {
  const Folders setup;
  const struct {
    std::string name;
    bool held;
  } cases[] = {
      {"clip.mp4", true},
      {"Café, 'quoted' & [x].mp4", true},
      {"missing.mp4", false},
      {"out.txt", false},      // a link out of the folder
      {"beside.mp4", false},   // a link even to a file beside it
      {"linked-sub", false},
      {"sub", false},
      {"pipe.mp4", false},     // and the open does not wait for a writer
      {"../secret.txt", false},
      {"sub/inner.mp4", false},
      {"Downloads/clip.mp4", false},
      {".", false},
      {"..", false},
      {"", false},
      {std::string("clip.mp4\0.txt", 13), false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    const auto file = HeldFile::open(setup.folder, test.name);
    ASSERT_EQ(file.has_value(), test.held);
    if (file) {
      EXPECT_EQ(file->path(), setup.path_of(test.name));
      EXPECT_TRUE(file->still_named());
    }
  }
  EXPECT_FALSE(HeldFile::open(setup.root.path() / "no-such-folder", "clip.mp4"));
  EXPECT_FALSE(HeldFile::open(setup.folder / "clip.mp4", "clip.mp4"));
}

TEST(HeldFile, ThePathHandedOnHasNoLinkInIt) {
  const Folders setup;
  const auto file = HeldFile::open(setup.root.path() / "link-to-downloads", "clip.mp4");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->path(), setup.path_of("clip.mp4"));
  EXPECT_EQ(fs::path(file->path()), fs::canonical(file->path()));
}

TEST(HeldFile, ANameGivenToAnythingElseAfterTheCheckNoLongerNamesIt) {
  const struct {
    const char* what;
    void (*change)(const Folders&);
    bool still_named;
  } cases[] = {
      {"nothing changed", [](const Folders&) {}, true},
      {"written to in place", [](const Folders& s) { std::ofstream(s.folder / "clip.mp4", std::ios::app) << "more"; },
       true},
      {"moved away and back",
       [](const Folders& s) {
         fs::rename(s.folder / "clip.mp4", s.folder / "aside");
         fs::rename(s.folder / "aside", s.folder / "clip.mp4");
       },
       true},
      {"a link out swapped in",
       [](const Folders& s) {
         fs::create_symlink(s.outside, s.folder / "swap");
         fs::rename(s.folder / "swap", s.folder / "clip.mp4");
       },
       false},
      {"a link to the very file swapped in",
       [](const Folders& s) {
         fs::rename(s.folder / "clip.mp4", s.folder / "aside");
         fs::create_symlink(s.folder / "aside", s.folder / "clip.mp4");
       },
       false},
      {"another file swapped in",
       [](const Folders& s) {
         std::ofstream(s.folder / "swap") << "other";
         fs::rename(s.folder / "swap", s.folder / "clip.mp4");
       },
       false},
      {"removed", [](const Folders& s) { fs::remove(s.folder / "clip.mp4"); }, false},
      {"the folder swapped for one holding a link",
       [](const Folders& s) {
         fs::rename(s.folder, s.root.path() / "old");
         fs::create_directories(s.folder);
         fs::create_symlink(s.outside, s.folder / "clip.mp4");
       },
       false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    const Folders setup;
    const auto file = HeldFile::open(setup.folder, "clip.mp4");
    ASSERT_TRUE(file);
    test.change(setup);
    EXPECT_EQ(file->still_named(), test.still_named);
  }
}

}  // namespace
}  // namespace quorvane
