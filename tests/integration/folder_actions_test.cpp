// Opening the download folder and revealing a file, with recording stand-ins
// for the desktop's openers first on PATH.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "common/json_text.h"
#include "support/eventually.h"
#include "support/opener_calls.h"
#include "support/raw_http.h"
#include "support/server_process.h"
#include "support/temp_folder.h"

namespace quorvane::testing {
namespace {

namespace fs = std::filesystem;

struct ActionServer {
  TempFolder home;
  fs::path record = home.path() / "opened.jsonl";
  RunningServer server;
  explicit ActionServer(std::map<std::string, std::string> environment = {})
      : server(home.path(), {}, [&] {
          environment["QUORVANE_OPEN_RECORD"] = (home.path() / "opened.jsonl").string();
          return environment;
        }()) {}
  fs::path downloads() const { return home.path() / "Downloads" / "Quorvane"; }
};

// Opens the download folder and returns every call recorded once that one
// is: an opener started by an earlier request would have been recorded
// first, whatever the machine's speed.
std::vector<Json> recorded_up_to_a_marker(const ActionServer& setup, std::size_t before) {
  EXPECT_EQ(post(setup.server.port(), "/api/open-folder", "").status, 200);
  const std::vector<Json> calls = recorded_opener_calls(setup.record, before + 1);
  EXPECT_EQ(calls.size(), before + 1);
  if (!calls.empty()) {
    EXPECT_EQ(to_json_text(calls.back()), to_json_text(Json::array({"xdg-open", setup.downloads().string()})));
  }
  return calls;
}

TEST(FolderActions, OpenFolderCreatesAndShowsTheDownloadFolder) {
  ActionServer setup;
  fs::remove_all(setup.downloads());
  const auto response = send_raw(setup.server.port(),
                                 "POST /api/open-folder HTTP/1.0\r\nHost: localhost\r\nContent-Length: 5\r\n\r\n[[[[[");
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, R"({"ok": true})");
  EXPECT_TRUE(fs::is_directory(setup.downloads()));
  EXPECT_EQ(to_json_text(recorded_opener_calls(setup.record, 1)[0]), to_json_text(Json::array({"xdg-open", setup.downloads().string()})));
  // No body at all is fine too.
  EXPECT_EQ(send_raw(setup.server.port(), "POST /api/open-folder HTTP/1.0\r\nHost: localhost\r\n\r\n").status, 200);
}

TEST(FolderActions, RevealSelectsTheFileThroughTheFileManager) {
  ActionServer setup;
  fs::create_directories(setup.downloads());
  const std::string name = "Café, 'quoted' & more [abc].mp4";
  std::ofstream(setup.downloads() / name) << "x";
  fs::create_symlink(setup.downloads() / name, setup.downloads() / "alias.mp4");
  const int port = setup.server.port();
  EXPECT_EQ(post(port, "/api/reveal-file", Json{{"filename", name}}.dump()).body, R"({"ok": true})");
  EXPECT_EQ(post(port, "/api/reveal-file", R"({"filename": "alias.mp4", "other": 1})").status, 200);
  const auto calls = recorded_opener_calls(setup.record, 2);
  ASSERT_EQ(calls.size(), 2u);
  const std::string uri = "file://" + setup.downloads().string() + "/Caf%C3%A9%2C%20%27quoted%27%20%26%20more%20%5Babc%5D.mp4";
  EXPECT_EQ(to_json_text(calls[0]),
            to_json_text(Json::array({"gdbus", "call", "--session", "--dest", "org.freedesktop.FileManager1",
                                      "--object-path", "/org/freedesktop/FileManager1", "--method",
                                      "org.freedesktop.FileManager1.ShowItems", "['" + uri + "']", "''"})));
  EXPECT_EQ(calls[1][9], "['" + uri + "']");  // the link's target
}

TEST(FolderActions, RevealFallsBackToOpeningTheFolder) {
  ActionServer setup(std::map<std::string, std::string>{{"QUORVANE_OPEN_FAIL", "gdbus"}});
  fs::create_directories(setup.downloads());
  std::ofstream(setup.downloads() / "a [x].mp3") << "x";
  EXPECT_EQ(post(setup.server.port(), "/api/reveal-file", R"({"filename": "a [x].mp3"})").status, 200);
  const auto calls = recorded_opener_calls(setup.record, 2);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(to_json_text(calls[1]), to_json_text(Json::array({"xdg-open", setup.downloads().string()})));
}

TEST(FolderActions, OpenFileOpensTheFileItselfAndRefusesAsRevealDoes) {
  ActionServer setup;
  fs::create_directories(setup.downloads());
  const std::string name = "Café, 'quoted' [abc].mp3";
  std::ofstream(setup.downloads() / name) << "x";
  std::ofstream(setup.home.path() / "secret.txt") << "x";
  fs::create_symlink(setup.home.path() / "secret.txt", setup.downloads() / "out.txt");
  const int port = setup.server.port();
  EXPECT_EQ(post(port, "/api/open-file", Json{{"filename", name}}.dump()).body, R"({"ok": true})");
  const auto calls = recorded_opener_calls(setup.record, 1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(to_json_text(calls[0]), to_json_text(Json::array({"xdg-open", (setup.downloads() / name).string()})));

  const std::string refused = R"({"error": "The finished file could not be found.", "code": "missing-file"})";
  for (const char* body : {R"({"filename": "../secret.txt"})", R"({"filename": "out.txt"})", R"({"filename": ".."})",
                           R"({"filename": "missing.mp3"})", R"({"filename": 5})", R"({})"}) {
    SCOPED_TRACE(body);
    const auto response = post(port, "/api/open-file", body);
    EXPECT_EQ(response.status, 400);
    EXPECT_EQ(response.body, refused);
  }
  recorded_up_to_a_marker(setup, 1);  // none for the refusals
}

TEST(FolderActions, RevealRefusesEveryUnsuitableName) {
  ActionServer setup;
  const int port = setup.server.port();
  const std::string refused = R"({"error": "The finished file could not be found.", "code": "missing-file"})";
  // The download folder does not exist: refused, and not created.
  fs::remove_all(setup.downloads());
  EXPECT_EQ(post(port, "/api/reveal-file", R"({"filename": "a.mp4"})").body, refused);
  EXPECT_FALSE(fs::exists(setup.downloads()));

  fs::create_directories(setup.downloads() / "sub");
  fs::create_directories(setup.home.path() / "elsewhere");
  std::ofstream(setup.home.path() / "elsewhere" / "secret.txt") << "x";
  std::ofstream(setup.downloads() / "sub" / "inner.mp4") << "x";
  fs::create_symlink(setup.home.path() / "elsewhere" / "secret.txt", setup.downloads() / "out.txt");
  const struct {
    std::string body;
    std::string answer;
  } cases[] = {
      {R"({})", refused},
      {R"({"filename": ""})", refused},
      {R"({"filename": 5})", refused},
      {R"({"filename": null})", refused},
      {R"({"filename": ["a.mp4"]})", refused},
      {R"({"filename": "sub/inner.mp4"})", refused},
      {R"({"filename": "."})", refused},
      {R"({"filename": ".."})", refused},
      {R"({"filename": "sub"})", refused},
      {R"({"filename": "missing.mp4"})", refused},
      {R"({"filename": "Saved to Downloads / Quorvane"})", refused},
      {R"({"filename": "a\u0000.mp4"})", refused},
      {R"({"filename": "out.txt"})", refused},
      {R"([])", R"({"error": "Invalid request.", "code": "invalid-request"})"},
      {R"("a.mp4")", R"({"error": "Invalid request.", "code": "invalid-request"})"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.body);
    const auto response = post(port, "/api/reveal-file", test.body);
    EXPECT_EQ(response.status, 400);
    EXPECT_EQ(response.body, test.answer);
  }
  EXPECT_EQ(send_raw(port, "POST /api/reveal-file HTTP/1.0\r\nHost: localhost\r\n"
                           "Content-Type: application/json\r\n\r\n").body,
            R"({"error": "Invalid request size.", "code": "invalid-request"})");
  recorded_up_to_a_marker(setup, 0);  // nothing was opened before
}

// Children of `pid` that have ended but were not reaped.
int zombies_of(pid_t pid) {
  int count = 0;
  for (const auto& [child, text] : process_files("stat")) {
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(text.substr(close + 2));
    char state = 0;
    int parent = 0;
    fields >> state >> parent;
    count += state == 'Z' && parent == pid;
  }
  return count;
}

TEST(FolderActions, AnswersWithoutWaitingAndLeavesNoZombies) {
  // Each opener takes 3 s: twenty answers within that waited for none of them.
  ActionServer setup(std::map<std::string, std::string>{{"QUORVANE_OPEN_DELAY", "3"}});
  const int port = setup.server.port();
  const auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < 20; ++i) EXPECT_EQ(post(port, "/api/open-folder", "").status, 200);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
  EXPECT_EQ(recorded_opener_calls(setup.record, 20).size(), 20u);
  // Each opener is reaped once it ends, however busy the machine is.
  int zombies = 0;
  EXPECT_TRUE(eventually([&] { return (zombies = zombies_of(setup.server.process().pid())) == 0; })) << zombies;
}

TEST(FolderActions, ACommandThatCannotStartIs502AboutThisComputer) {
  const TempFolder home;
  const fs::path bin = home.path() / "bin";
  fs::create_directories(bin);
  for (const char* name : {"yt-dlp", "ffmpeg"}) fs::create_symlink("/bin/true", bin / name);
  TestProcess process({"--port", "0", "--no-open"}, {{"HOME", home.path().string()}, {"PATH", bin.string()}});
  const auto line = process.read_line();
  ASSERT_TRUE(line);
  const int port = std::stoi(line->substr(line->rfind(':') + 1));
  const auto response = post(port, "/api/open-folder", "");
  EXPECT_EQ(response.status, 502);
  EXPECT_EQ(response.body,
            R"({"error": "This computer has no program that can show the folder. Open Downloads / Quorvane yourself.", "code": "local"})");
}

}  // namespace
}  // namespace quorvane::testing
