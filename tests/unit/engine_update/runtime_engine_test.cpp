#include "engine_update/runtime_engine.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "support/temp_folder.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

fs::path write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A release made ready in a folder of its own, its program "yt-dlp" holding `text`.
fs::path release(const fs::path& downloads, const std::string& text) {
  const fs::path folder = downloads / "release";
  write(folder / "yt-dlp", text);
  return folder;
}

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// A file installed by the set-up of old, then three releases: the engine's
// path always leads to the newest, the one before stays as yt-dlp.previous,
// and older versions go.
TEST(RuntimeEngine, EachReleaseTakesThePathAndTheOneBeforeIsKept) {
  const TempFolder runtime;
  const fs::path engine = runtime_engine_path(runtime.path());
  write(engine, "installed by hand");
  const TempFolder downloads;
  const struct {
    std::string version;
    std::string previous;
    std::set<std::string> versions;
  } steps[] = {
      {"2026.08.19", "installed by hand", {"2026.08.19"}},
      {"2026.09.01", "release 2026.08.19", {"2026.08.19", "2026.09.01"}},
      {"2026.10.02", "release 2026.09.01", {"2026.09.01", "2026.10.02"}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.version);
    const fs::path fetched = release(downloads.path(), "release " + step.version);
    install_runtime_folder(runtime.path(), fetched, "yt-dlp", step.version);
    EXPECT_FALSE(fs::exists(fetched));
    EXPECT_EQ(read(engine), "release " + step.version);
    EXPECT_EQ(fs::read_symlink(engine), fs::path("versions") / step.version / "yt-dlp");
    EXPECT_EQ(read(runtime.path() / "yt-dlp.previous"), step.previous);
    EXPECT_EQ(names_in(runtime.path() / "versions"), step.versions);
    EXPECT_EQ(names_in(runtime.path()), (std::set<std::string>{"versions", "yt-dlp", "yt-dlp.previous"}));
  }
}

// A running engine has its file open: the swap leaves what it reads alone.
TEST(RuntimeEngine, AnEngineStillRunningKeepsReadingItsOwnFile) {
  const TempFolder runtime;
  const TempFolder downloads;
  install_runtime_folder(runtime.path(), release(downloads.path(), "first release"), "yt-dlp", "2026.08.19");
  std::ifstream running(runtime_engine_path(runtime.path()), std::ios::binary);
  install_runtime_folder(runtime.path(), release(downloads.path(), "second release"), "yt-dlp", "2026.09.01");
  install_runtime_folder(runtime.path(), release(downloads.path(), "third release"), "yt-dlp", "2026.10.02");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(running), {}), "first release");
  EXPECT_EQ(read(runtime_engine_path(runtime.path())), "third release");
}

// The same version fetched again (its folder damaged, say) gets a folder of its own.
TEST(RuntimeEngine, TheSameVersionAgainTakesAFolderOfItsOwn) {
  const TempFolder runtime;
  const TempFolder downloads;
  install_runtime_folder(runtime.path(), release(downloads.path(), "one"), "yt-dlp", "2026.08.19");
  install_runtime_folder(runtime.path(), release(downloads.path(), "two"), "yt-dlp", "2026.08.19");
  EXPECT_EQ(read(runtime_engine_path(runtime.path())), "two");
  EXPECT_EQ(read(runtime.path() / "yt-dlp.previous"), "one");
  EXPECT_EQ(names_in(runtime.path() / "versions"), (std::set<std::string>{"2026.08.19", "2026.08.19-1"}));
}

// A release whose program sits among its own files: the engine's path leads
// to that program once the folder is in place and finished, and the sum of
// the file it came from is known from then on.
TEST(RuntimeEngine, AFolderReleaseIsFinishedInPlaceBeforeThePathLeadsToIt) {
  const TempFolder runtime;
  const TempFolder downloads;
  install_runtime_folder(runtime.path(), release(downloads.path(), "old"), "yt-dlp", "2026.08.19");
  const fs::path prepared = downloads.path() / "self-contained";
  write(prepared / "yt-dlp_linux", "program");
  write(prepared / "_internal/base_library.zip", "library");
  const std::string sum(64, 'a');
  write(prepared / RELEASE_SUM_FILE, sum + "\n");
  EXPECT_EQ(installed_release_sum(runtime.path()), "");

  std::string seen_while_placing;
  const fs::path placed = install_runtime_folder(runtime.path(), prepared, "yt-dlp_linux", "2026.09.01",
                                                 [&](const fs::path& folder) {
                                                   EXPECT_EQ(folder, runtime.path() / "versions/2026.09.01");
                                                   seen_while_placing = read(runtime_engine_path(runtime.path()));
                                                 });
  EXPECT_EQ(seen_while_placing, "old");
  EXPECT_EQ(placed, runtime.path() / "versions/2026.09.01");
  EXPECT_EQ(fs::read_symlink(runtime_engine_path(runtime.path())), fs::path("versions/2026.09.01/yt-dlp_linux"));
  EXPECT_EQ(read(runtime_engine_path(runtime.path())), "program");
  EXPECT_EQ(read(runtime.path() / "yt-dlp.previous"), "old");
  EXPECT_EQ(installed_release_sum(runtime.path()), sum);

  // The next release keeps this one, the previous, whole.
  install_runtime_folder(runtime.path(), release(downloads.path(), "newest"), "yt-dlp", "2026.10.02");
  EXPECT_EQ(names_in(runtime.path() / "versions"), (std::set<std::string>{"2026.09.01", "2026.10.02"}));
  EXPECT_EQ(read(runtime.path() / "versions/2026.09.01/_internal/base_library.zip"), "library");
}

}  // namespace
}  // namespace quorvane
