#include "webserver/static_file_cache.h"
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
  testing::TestContext context;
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

TEST(StaticFileCache, KeepsAFileWhileItIsUnchangedAndServesAnEditedOneFresh) {
  const TempFolder temp;
  const fs::path web = temp.path() / "web";
  const fs::path outside = temp.path() / "outside";
  fs::create_directories(web);
  fs::create_directories(outside);
  std::ofstream(web / "app.js") << "one";
  std::ofstream(outside / "secret.js") << "sec";
  fs::create_symlink("app.js", web / "link.js");
  StaticFileCache cache(web);
  const auto content = [&](const std::string& path) {
    const StaticAnswer answer = cache.serve(path);
    return answer.status == 200 ? answer.file->content : std::to_string(answer.status);
  };

  const StaticAnswer first = cache.serve("/app.js");
  ASSERT_EQ(first.status, 200);
  EXPECT_EQ(first.file->header_fields,
            "Content-Type: text/javascript; charset=utf-8\r\nContent-Length: 3\r\n");
  EXPECT_EQ(cache.serve("/app.js").file, first.file);  // kept, not read again

  // Same size, new modification time.
  std::ofstream(web / "app.js") << "two";
  fs::last_write_time(web / "app.js", fs::last_write_time(web / "app.js") + std::chrono::seconds(2));
  EXPECT_EQ(content("/app.js"), "two");
  // Another size.
  std::ofstream(web / "app.js") << "three";
  EXPECT_EQ(content("/app.js"), "three");
  // Another file put in its place, even with the same size and time.
  std::ofstream(web / "next.js") << "other";
  fs::last_write_time(web / "next.js", fs::last_write_time(web / "app.js"));
  fs::rename(web / "next.js", web / "app.js");
  EXPECT_EQ(content("/app.js"), "other");
  fs::remove(web / "app.js");
  EXPECT_EQ(content("/app.js"), "404");

  // A link kept while it led inside, then pointed outside: the path rules again.
  std::ofstream(web / "app.js") << "back";
  EXPECT_EQ(content("/link.js"), "back");
  fs::remove(web / "link.js");
  fs::create_symlink(outside / "secret.js", web / "link.js");
  EXPECT_EQ(content("/link.js"), "403");
  EXPECT_EQ(content("/../outside/secret.js"), "403");
}

TEST(StaticFileCache, ManyFilesAtOnceAreAllServedWhole) {
  const TempFolder temp;
  const fs::path web = temp.path() / "web";
  fs::create_directories(web);
  for (int i = 0; i < 300; ++i) std::ofstream(web / (std::to_string(i) + ".txt")) << "file " << i;
  StaticFileCache cache(web);
  // More names than are kept: the cache starts again and every answer stays right.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 300; ++i) {
      const StaticAnswer answer = cache.serve("/" + std::to_string(i) + ".txt");
      ASSERT_EQ(answer.status, 200);
      EXPECT_EQ(answer.file->content, "file " + std::to_string(i));
    }
  }
}

}  // namespace
}  // namespace quorvane
