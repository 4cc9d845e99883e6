#include "engine/runtime_components.h"

#include <gtest/gtest.h>

#include <fstream>

#include "processes/executable_search.h"

#include "support/temp_folder.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

void make_file(const fs::path& path, bool executable) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "#!/bin/sh\n";
  fs::permissions(path, executable ? fs::perms::owner_all : fs::perms::owner_read);
}

TEST(RuntimeComponents, FindsTheEngineAndFfmpegOnPathOrShipped) {
  const TempFolder temp;
  const fs::path both = temp.path() / "both", engine_only = temp.path() / "engine-only";
  const fs::path not_executable = temp.path() / "not-executable", shipped = temp.path() / "shipped";
  make_file(both / "yt-dlp", true);
  make_file(both / "ffmpeg", true);
  make_file(engine_only / "yt-dlp", true);
  make_file(not_executable / "yt-dlp", false);
  make_file(not_executable / "ffmpeg", false);
  make_file(shipped / "ffmpeg-7.1-macos", false);  // shipped files need only be regular
  fs::create_directories(temp.path() / "empty-bin" / "ffmpeg-folder");

  const std::string empty_bin = (temp.path() / "empty-bin").string();
  const auto found = find_runtime_components(empty_bin, {"", both.string()});
  ASSERT_TRUE(found);
  EXPECT_EQ(found->engine, both / "yt-dlp");
  EXPECT_EQ(found->ffmpeg, both / "ffmpeg");
  EXPECT_FALSE(find_runtime_components(empty_bin, {engine_only.string()}));
  EXPECT_FALSE(find_runtime_components(empty_bin, {not_executable.string(), engine_only.string()}));
  EXPECT_FALSE(find_runtime_components(shipped, {}));  // ffmpeg shipped, engine missing
  const auto with_shipped = find_runtime_components(shipped, {engine_only.string(), both.string()});
  ASSERT_TRUE(with_shipped);
  EXPECT_EQ(with_shipped->engine, engine_only / "yt-dlp");
  EXPECT_EQ(with_shipped->ffmpeg, shipped / "ffmpeg-7.1-macos");  // shipped before the system's
}

TEST(ExecutableSearch, RuntimeFolderThenPathThenWellKnownFolders) {
  const auto folders = executable_search_folders("/home/ann/Library/Application Support/Quorvane/runtime",
                                                 "/usr/bin::/bin:", "/home/ann");
  std::vector<std::string> expected = {"/home/ann/Library/Application Support/Quorvane/runtime", "/usr/bin", "/bin"};
#ifdef __APPLE__
  expected.insert(expected.end(), {"/opt/homebrew/bin", "/usr/local/bin"});
#endif
  expected.push_back("/home/ann/.local/bin");
  EXPECT_EQ(folders, expected);  // empty PATH entries (the working directory) are left out

  // The first folder that holds an executable wins; the engine's helpers are found the same way.
  const TempFolder temp;
  const fs::path runtime = temp.path() / "runtime", system = temp.path() / "system";
  for (const char* name : {"yt-dlp", "ffmpeg", "deno", "node"}) make_file(system / name, true);
  make_file(runtime / "yt-dlp", true);
  make_file(runtime / "deno", false);  // not executable: passed over
  const auto found = find_runtime_components(temp.path() / "no-bin", {runtime.string(), "relative/bin", system.string()});
  ASSERT_TRUE(found);
  EXPECT_EQ(found->engine, runtime / "yt-dlp");
  EXPECT_EQ(found->ffmpeg, system / "ffmpeg");
  EXPECT_EQ(found->deno, system / "deno");
  EXPECT_EQ(found->node, system / "node");
  EXPECT_EQ(find_runtime_components(temp.path() / "no-bin", {system.string()})->engine, system / "yt-dlp");
}

TEST(FindFfmpeg, PrefersAShippedFileThenTheSystems) {
  const TempFolder temp;
  const fs::path bin = temp.path() / "bin", path_folder = temp.path() / "path";
  fs::create_directories(bin / "ffmpeg");  // a folder does not count
  make_file(path_folder / "ffmpeg", true);
  EXPECT_EQ(find_ffmpeg(bin, {path_folder.string()}), path_folder / "ffmpeg");
  EXPECT_EQ(find_ffmpeg(temp.path() / "missing", {path_folder.string()}), path_folder / "ffmpeg");
  EXPECT_EQ(find_ffmpeg(bin, {"/nonexistent"}), std::nullopt);
  std::ofstream(bin / "ffprobe") << "x";
  std::ofstream(bin / "ffmpeg-arm64") << "x";
  EXPECT_EQ(find_ffmpeg(bin, {path_folder.string()}), bin / "ffmpeg-arm64");
}

}  // namespace
}  // namespace quorvane
