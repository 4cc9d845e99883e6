#include "common/file_replacement.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <functional>
#include <system_error>
#include <vector>

#include "support/temp_folder.h"
#include "support/test_files.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

TEST(FileReplacement, ReplacesTheFileWholeAndLeavesNoTemporaryFile) {
  const TempFolder temp;
  const fs::path target = temp.path() / "settings.json";
  const fs::path temporary = temp.path() / "settings.tmp";
  replace_file(temporary, target, "first\n");  // nothing there yet
  EXPECT_EQ(read_file(target), "first\n");
  replace_file(temporary, target, "");
  EXPECT_EQ(read_file(target), "");
  EXPECT_TRUE(fs::is_regular_file(target));
  EXPECT_FALSE(fs::exists(fs::symlink_status(temporary)));

  // A link or a FIFO left where the temporary file goes is removed, never
  // followed or opened.
  write_file(temp.path() / "elsewhere", "untouched");
  fs::create_symlink(temp.path() / "elsewhere", temporary);
  replace_file(temporary, target, "second\n");
  EXPECT_EQ(read_file(temp.path() / "elsewhere"), "untouched");
  ASSERT_EQ(::mkfifo(temporary.c_str(), 0644), 0);
  replace_file(temporary, target, "third\n");
  EXPECT_EQ(read_file(target), "third\n");
  EXPECT_FALSE(fs::exists(fs::symlink_status(temporary)));
}

TEST(FileReplacement, AFailedReplacementLeavesTheFileAsItWas) {
  const struct {
    const char* what;
    std::function<void(const fs::path& folder)> prepare;
    std::string text;
    bool leaves_temporary;  // what stood there and could not be removed
  } cases[] = {
      {"the temporary file cannot be made",
       [](const fs::path& folder) { fs::create_directories(folder / "file.tmp" / "inside"); }, "new", true},
      {"the target cannot be replaced",
       [](const fs::path& folder) {
         fs::remove(folder / "file");
         fs::create_directories(folder / "file" / "inside");
       },
       "new", false},
      // The disk fills up half-way through the write.
      {"the write stops short",
       [](const fs::path&) {
         rlimit small{};
         ::getrlimit(RLIMIT_FSIZE, &small);
         small.rlim_cur = 64;
         ::setrlimit(RLIMIT_FSIZE, &small);
       },
       std::string(200, 'x'), false},
  };
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    const TempFolder temp;
    const fs::path target = temp.path() / "file";
    write_file(target, "old");
    test.prepare(temp.path());
    const bool was_file = fs::is_regular_file(target);
    EXPECT_THROW(replace_file(temp.path() / "file.tmp", target, test.text), std::system_error);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    if (was_file) {
      EXPECT_EQ(read_file(target), "old");
    }
    EXPECT_EQ(fs::is_directory(target), !was_file);
    EXPECT_EQ(fs::exists(temp.path() / "file.tmp"), test.leaves_temporary);
  }
}

TEST(FileReplacement, ADamagedFileGoesAsideWholeUnderANameOfItsOwn) {
  const TempFolder temp;
  const fs::path file = temp.path() / "settings.json";
  std::vector<fs::path> aside;
  for (const std::string text : {"{", "[1,"}) {
    write_file(file, text);
    aside.push_back(keep_damaged_file(file));
    EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
    EXPECT_EQ(read_file(aside.back()), text);
    const std::string name = aside.back().filename().string();
    EXPECT_TRUE(name.starts_with("settings.damaged-") && name.ends_with(".json")) << name;
    EXPECT_EQ(aside.back().parent_path(), temp.path());
  }
  EXPECT_NE(aside[0], aside[1]);  // even within the same second
  // A folder moves aside with what it holds.
  fs::create_directories(file / "inside");
  EXPECT_TRUE(fs::is_directory(keep_damaged_file(file) / "inside"));
  EXPECT_THROW(keep_damaged_file(file), std::system_error);  // nothing there any more
}

}  // namespace
}  // namespace quorvane
