#include "webserver/static_files.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/test_context.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

TEST(StaticFiles, DecodesTheRelativeName) {
  const struct {
    std::string path, name;
  } cases[] = {
      {"/", "index.html"},
      {"/index.html", "index.html"},
      {"//index.html", "index.html"},
      {"/a%20b.txt", "a b.txt"},
      {"/a+b.txt", "a+b.txt"},
      {"/100%", "100%"},
      {"/%zz%4", "%zz%4"},
      {"/%2E%2E/%2e%2e/etc", "../../etc"},
      {"/a%2Fb", "a/b"},
      {"/caf%C3%A9", "café"},
      {"/bad%FF%FE", "bad\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"/nul%00x", std::string("nul\0x", 5)},
      {"/assets/", "assets/"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.path);
    EXPECT_EQ(relative_name(test.path), test.name);
  }
}

TEST(StaticFiles, ChoosesTheContentTypeByExtension) {
  const struct {
    std::string name, type;
  } cases[] = {
      {"index.html", "text/html; charset=utf-8"}, {"app.js", "text/javascript; charset=utf-8"},
      {"site.css", "text/css; charset=utf-8"},    {"icon.svg", "image/svg+xml; charset=utf-8"},
      {"PAGE.HTML", "text/html"},                 {"page.Js", "text/javascript"},
      {"old.htm", "text/html"},                   {"module.mjs", "text/javascript"},
      {"data.json", "application/json"},          {"a.png", "image/png"},
      {"a.JPG", "image/jpeg"},                    {"a.jpeg", "image/jpeg"},
      {"a.webp", "image/webp"},                   {"a.gif", "image/gif"},
      {"favicon.ico", "image/vnd.microsoft.icon"}, {"f.woff2", "font/woff2"},
      {"f.woff", "font/woff"},                    {"notes.txt", "text/plain"},
      {"app.js.map", "application/json"},         {"README", "application/octet-stream"},
      {".hidden", "application/octet-stream"},    {"archive.tar.xz", "application/octet-stream"},
      {"trailing.", "application/octet-stream"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(content_type_for(test.name), test.type);
  }
}

TEST(StaticFiles, ServesOnlyRegularFilesInsideTheWebFolder) {
  const testing::TestContext context;
  const fs::path web = context.locations.WEB_ROOT;
  const fs::path outside = context.temp.path() / "outside";
  fs::create_directories(web / "assets");
  fs::create_directories(outside);
  std::ofstream(web / "index.html") << "<!doctype html><title>Q</title>";
  std::ofstream(web / "a b.txt") << "blank";
  std::ofstream(web / "a+b.txt") << "plus";
  std::ofstream(web / "UPPER.HTML") << "upper";
  std::ofstream(web / "empty.css");
  std::ofstream(web / "noext") << "x";
  std::ofstream(outside / "secret.txt") << "secret";
  fs::create_symlink(outside / "secret.txt", web / "leak.txt");
  fs::create_symlink("index.html", web / "alias.txt");

  const struct {
    std::string path;
    int status;
    std::string type;
    std::string body;
  } cases[] = {
      {"/", 200, "text/html; charset=utf-8", "<!doctype html><title>Q</title>"},
      {"/index.html", 200, "text/html; charset=utf-8", "<!doctype html><title>Q</title>"},
      {"/?v=1", 200, "text/html; charset=utf-8", "<!doctype html><title>Q</title>"},
      {"/index.html;v=2", 200, "text/html; charset=utf-8", "<!doctype html><title>Q</title>"},
      {"/missing/../index.html", 200, "text/html; charset=utf-8", "<!doctype html><title>Q</title>"},
      {"/a%20b.txt", 200, "text/plain", "blank"},
      {"/a+b.txt", 200, "text/plain", "plus"},
      {"/UPPER.HTML", 200, "text/html", "upper"},
      {"/empty.css", 200, "text/css; charset=utf-8", ""},
      {"/noext", 200, "application/octet-stream", "x"},
      {"/alias.txt", 200, "text/html; charset=utf-8", "<!doctype html><title>Q</title>"},  // the target's type
      {"/api", 404, "", ""},
      {"/assets/", 404, "", ""},
      {"/assets", 404, "", ""},
      {"/nothing.js", 404, "", ""},
      {"/index.html%00.txt", 404, "", ""},
      {"/leak.txt", 403, "", ""},
      {"/../outside/secret.txt", 403, "", ""},
      {"/%2E%2E/%2E%2E/%2E%2E/%2E%2E/%2E%2E/%2E%2E/%2E%2E/etc/passwd", 403, "", ""},
      {"/..%2F..%2F..%2F..%2F..%2F..%2Fetc%2Fhostname", 403, "", ""},
      {"/../no-such-file-anywhere", 403, "", ""},  // containment before existence
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.path);
    const auto response = context.serve("GET " + test.path + " HTTP/1.0\r\nHost: localhost\r\n\r\n");
    EXPECT_EQ(response.status, test.status);
    EXPECT_EQ(response.header("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(response.header("Cache-Control"), "no-store");
    if (test.status == 200) {
      EXPECT_EQ(response.header("Content-Type"), test.type);
      EXPECT_EQ(response.header("Content-Length"), std::to_string(test.body.size()));
      EXPECT_EQ(response.body, test.body);
    } else {
      EXPECT_EQ(response.header("Content-Type"), "text/html; charset=utf-8");
    }
  }
}

}  // namespace
}  // namespace quorvane
