#include "common/path_resolution.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_folder.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

TEST(ResolvePath, FollowsLinksComponentByComponent) {
  const TempFolder temp;
  const fs::path root = *resolve_path(temp.path().string());  // /tmp may itself be a link
  const fs::path web = root / "web";
  fs::create_directories(web / "assets");
  fs::create_directories(root / "outside");
  std::ofstream(web / "index.html") << "<!doctype html>";
  std::ofstream(root / "outside" / "secret.txt") << "secret";
  fs::create_symlink("index.html", web / "home.html");               // relative, inside
  fs::create_symlink(root / "outside", web / "out");                  // absolute, outside
  fs::create_symlink("../../outside/secret.txt", web / "assets" / "up");  // relative, outside
  fs::create_symlink("loop-b", web / "loop-a");
  fs::create_symlink("loop-a", web / "loop-b");
  const std::string w = web.string();

  const struct {
    std::string path;
    std::optional<fs::path> resolved;
  } cases[] = {
      {w + "/index.html", web / "index.html"},
      {w + "//./assets/../index.html", web / "index.html"},
      {w + "/missing/../index.html", web / "index.html"},
      {w + "/missing/more/../../index.html", web / "index.html"},
      {w + "/missing/../out/secret.txt", root / "outside" / "secret.txt"},  // links after a missing part
      {w + "/home.html", web / "index.html"},
      {w + "/out/secret.txt", root / "outside" / "secret.txt"},
      {w + "/assets/up", root / "outside" / "secret.txt"},
      {w + "/../../../../../../etc/passwd", fs::path("/etc/passwd")},
      {w + "/nothing/here", web / "nothing" / "here"},
      {w + "/index.html/..", web},
      {"/..", fs::path("/")},
      {w + "/loop-a", std::nullopt},
      {w + "/loop-a/x", std::nullopt},
      {w + "/" + std::string(300, 'n'), std::nullopt},
      {w + std::string("/index.html\0.txt", 16), std::nullopt},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.path.substr(0, 120));
    EXPECT_EQ(resolve_path(test.path), test.resolved);
  }
}

TEST(IsWithin, ComparesWholeComponents) {
  EXPECT_TRUE(is_within("/a/web", "/a/web"));
  EXPECT_TRUE(is_within("/a/web/x/y", "/a/web"));
  EXPECT_FALSE(is_within("/a/website/x", "/a/web"));
  EXPECT_FALSE(is_within("/a", "/a/web"));
  EXPECT_FALSE(is_within("/b/web", "/a/web"));
  EXPECT_TRUE(is_within("/anything", "/"));
}

}  // namespace
}  // namespace quorvane
