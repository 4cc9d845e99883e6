#include "common/locations.h"

#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

TEST(Locations, UserFoldersLieUnderHome) {
  const Locations where = compute_locations("/opt/q", "/home/ann");
  EXPECT_EQ(where.PROJECT_ROOT, "/opt/q");
  EXPECT_EQ(where.WEB_ROOT, "/opt/q/web");
  EXPECT_EQ(where.DOWNLOAD_DIR, "/home/ann/Downloads/Quorvane");
  EXPECT_EQ(where.SUPPORT_DIR, "/home/ann/Library/Application Support/Quorvane");
  EXPECT_EQ(where.CACHE_DIR, "/home/ann/Library/Caches/Quorvane");
  EXPECT_EQ(where.HISTORY_FILE, "/home/ann/Library/Application Support/Quorvane/history.json");
  EXPECT_EQ(where.SETTINGS_FILE, "/home/ann/Library/Application Support/Quorvane/settings.json");
}

TEST(Locations, ProjectRootComesFromTheInstallOrTheResolvedSourceFolder) {
  const TempFolder temp;
  const fs::path source = temp.path() / "source";
  fs::create_directories(source / "web");
  fs::create_directory_symlink(source, temp.path() / "link");
  const fs::path prefix = temp.path() / "prefix";
  fs::create_directories(prefix / "bin");
  fs::create_directories(prefix / "share" / "quorvane" / "web");

  // A build-tree program: the source folder, reached through the link, resolved.
  EXPECT_EQ(find_project_root(temp.path() / "build" / "quorvane", temp.path() / "link"), source);
  EXPECT_EQ(find_project_root(std::nullopt, temp.path() / "link"), source);
  // An installed program: PREFIX/share/quorvane.
  EXPECT_EQ(find_project_root(prefix / "bin" / "quorvane", temp.path() / "link"),
            prefix / "share" / "quorvane");
  // The app bundle: its Resources folder.
  const fs::path bundle = temp.path() / "Quorvane.app" / "Contents";
  fs::create_directories(bundle / "MacOS");
  fs::create_directories(bundle / "Resources" / "web");
  EXPECT_EQ(find_project_root(bundle / "MacOS" / "Quorvane", temp.path() / "link"), bundle / "Resources");

  // Only the last two have no start.command to point at.
  EXPECT_FALSE(compute_locations(source, "/home/ann").PACKAGED);
  EXPECT_TRUE(compute_locations(prefix / "share" / "quorvane", "/home/ann").PACKAGED);
  EXPECT_TRUE(compute_locations(bundle / "Resources", "/home/ann").PACKAGED);
}

}  // namespace
}  // namespace quorvane
