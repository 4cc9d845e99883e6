// Opening the download folder and revealing a file, with recording stand-ins
// for the desktop's openers first on PATH.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "common/json_text.h"
#include "common/locations.h"
#include "common/sentences.h"
#include "history/history_entry.h"
#include "support/eventually.h"
#include "support/opener_calls.h"
#include "support/raw_http.h"
#include "support/server_process.h"
#include "support/temp_folder.h"

namespace quorvane::testing {
namespace {

namespace fs = std::filesystem;

struct ActionServer {
  // The order of the members matters: record and server take their paths from home, so home is
  // built first. Being last, server is destroyed first, while the home object still exists.
  TempFolder home;
  fs::path record = home.path() / "opened.jsonl";
  RunningServer server;
  explicit ActionServer(std::map<std::string, std::string> environment = {})
      : server(home.path(), {}, [&] {
          // The lambda runs before the server's constructor is called, so the record path is
          // already in the environment at start. It changes the by-value parameter, which keeps
          // what the caller passed, such as an opener that has to fail.
          environment["QUORVANE_OPEN_RECORD"] = (home.path() / "opened.jsonl").string();
          return environment;
        }()) {}
  fs::path downloads() const { return home.path() / "Downloads" / "Quorvane"; }

  // Makes the history these items, by a rename as a save does, so the server sees the change at once.
  void save_history(const std::vector<HistoryItem>& items) const {
    const fs::path file = compute_locations({}, home.path()).HISTORY_FILE;
    fs::create_directories(file.parent_path());
    std::ofstream(file.string() + ".new") << to_json_text_indented(to_json(items), 2);
    fs::rename(file.string() + ".new", file);
  }
  // Entries for these names, saved in the default folder.
  void record_names(const std::vector<std::string>& names) const {
    std::vector<HistoryItem> items;
    for (const auto& name : names) items.emplace_back(entry(name));
    save_history(items);
  }
  static HistoryEntry entry(const std::string& name, std::optional<std::string> folder = std::nullopt) {
    return HistoryEntry{.title = "T", .channel = "C", .filename = name, .quality = 240, .quality_label = "240p",
                        .completed_at = 1765826000, .folder = std::move(folder)};
  }
};

const std::string REFUSED = R"({"error": "The finished file could not be found.", "code": "missing-file"})";

std::string file_uri_of(const fs::path& file, const std::string& encoded_name) {
  return "file://" + fs::canonical(file.parent_path()).string() + "/" + encoded_name;
}

std::string gdbus_show(const std::string& uri) {
  return to_json_text(Json::array({"gdbus", "call", "--session", "--dest", "org.freedesktop.FileManager1",
                                   "--object-path", "/org/freedesktop/FileManager1", "--method",
                                   "org.freedesktop.FileManager1.ShowItems", "['" + uri + "']", "''"}));
}

// Opens the download folder and returns every call recorded once that one
// is, to show that refused requests started nothing. The `before` calls that
// were accepted must have been recorded already: openers run in the
// background, and one started earlier may well be recorded after this one.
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
  setup.record_names({name, "alias.mp4"});
  const int port = setup.server.port();
  EXPECT_EQ(post(port, "/api/reveal-file", Json{{"filename", name}}.dump()).body, R"({"ok": true})");
  const auto calls = recorded_opener_calls(setup.record, 1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(to_json_text(calls[0]),
            gdbus_show(file_uri_of(setup.downloads() / name, "Caf%C3%A9%2C%20%27quoted%27%20%26%20more%20%5Babc%5D.mp4")));
  // A link is not followed, even to a file beside it.
  EXPECT_EQ(post(port, "/api/reveal-file", R"({"filename": "alias.mp4", "other": 1})").body, REFUSED);
  recorded_up_to_a_marker(setup, 1);
}

TEST(FolderActions, RevealFallsBackToOpeningTheFolder) {
  ActionServer setup(std::map<std::string, std::string>{{"QUORVANE_OPEN_FAIL", "gdbus"}});
  fs::create_directories(setup.downloads());
  std::ofstream(setup.downloads() / "a [x].mp3") << "x";
  setup.record_names({"a [x].mp3"});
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
  std::ofstream(setup.downloads() / "unrecorded.mp3") << "x";
  std::ofstream(setup.home.path() / "secret.txt") << "x";
  fs::create_symlink(setup.home.path() / "secret.txt", setup.downloads() / "out.txt");
  setup.record_names({name, "../secret.txt", "out.txt", "..", "missing.mp3"});
  const int port = setup.server.port();
  EXPECT_EQ(post(port, "/api/open-file", Json{{"filename", name}}.dump()).body, R"({"ok": true})");
  const auto calls = recorded_opener_calls(setup.record, 1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(to_json_text(calls[0]), to_json_text(Json::array({"xdg-open", (setup.downloads() / name).string()})));

  for (const char* body : {R"({"filename": "../secret.txt"})", R"({"filename": "out.txt"})", R"({"filename": ".."})",
                           R"({"filename": "missing.mp3"})", R"({"filename": "unrecorded.mp3"})",
                           R"({"filename": 5})", R"({})"}) {
    SCOPED_TRACE(body);
    const auto response = post(port, "/api/open-file", body);
    EXPECT_EQ(response.status, 400);
    EXPECT_EQ(response.body, REFUSED);
  }
  recorded_up_to_a_marker(setup, 1);  // none for the refusals
}

TEST(FolderActions, RevealRefusesEveryUnsuitableName) {
  ActionServer setup;
  const int port = setup.server.port();
  // Every name is recorded: each is refused for what is, or is not, in the folder.
  setup.record_names({"a.mp4", "", "sub/inner.mp4", ".", "..", "sub", "missing.mp4", "Saved to Downloads / Quorvane",
                      std::string("a\0.mp4", 6), "out.txt", "pipe.mp4"});
  // The download folder does not exist: refused, and not created.
  fs::remove_all(setup.downloads());
  EXPECT_EQ(post(port, "/api/reveal-file", R"({"filename": "a.mp4"})").body, REFUSED);
  EXPECT_FALSE(fs::exists(setup.downloads()));

  fs::create_directories(setup.downloads() / "sub");
  fs::create_directories(setup.home.path() / "elsewhere");
  std::ofstream(setup.home.path() / "elsewhere" / "secret.txt") << "x";
  std::ofstream(setup.downloads() / "sub" / "inner.mp4") << "x";
  fs::create_symlink(setup.home.path() / "elsewhere" / "secret.txt", setup.downloads() / "out.txt");
  ASSERT_EQ(::mkfifo((setup.downloads() / "pipe.mp4").c_str(), 0600), 0);
  const struct {
    std::string body;
    std::string answer;
  } cases[] = {
      {R"({})", REFUSED},
      {R"({"filename": ""})", REFUSED},
      {R"({"filename": 5})", REFUSED},
      {R"({"filename": null})", REFUSED},
      {R"({"filename": ["a.mp4"]})", REFUSED},
      {R"({"filename": "sub/inner.mp4"})", REFUSED},
      {R"({"filename": "."})", REFUSED},
      {R"({"filename": ".."})", REFUSED},
      {R"({"filename": "sub"})", REFUSED},
      {R"({"filename": "missing.mp4"})", REFUSED},
      {R"({"filename": "Saved to Downloads / Quorvane"})", REFUSED},
      {R"({"filename": "a\u0000.mp4"})", REFUSED},
      {R"({"filename": "out.txt"})", REFUSED},
      {R"({"filename": "pipe.mp4"})", REFUSED},  // answered at once: opening it waits for no writer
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

// Only a name the history records is shown or opened, and only in the folder
// its entry records; whatever else is in a folder, or linked from it, is not ours.
TEST(FolderActions, OnlyWhatTheHistoryRecordsIsShownOrOpenedAndOnlyWhereItWasSaved) {
  ActionServer setup;
  const fs::path chosen = setup.home.path() / "Chosen";
  const fs::path linked = setup.home.path() / "Linked";  // a link to the chosen folder
  const fs::path secret = setup.home.path() / "secret.txt";
  fs::create_directories(setup.downloads() / "sub");
  fs::create_directories(chosen);
  fs::create_symlink(chosen, linked);
  std::ofstream(secret) << "secret";
  for (const fs::path& file : {setup.downloads() / "default.mp4", chosen / "chosen.mp4", chosen / "linked.mp4",
                               setup.downloads() / "unrecorded.mp4", setup.downloads() / "elsewhere.mp4",
                               setup.downloads() / "edited.mp4"}) {
    std::ofstream(file) << "x";
  }
  fs::create_symlink(secret, setup.downloads() / "out.mp4");
  fs::create_symlink("default.mp4", setup.downloads() / "beside.mp4");
  ASSERT_EQ(::mkfifo((setup.downloads() / "pipe.mp4").c_str(), 0600), 0);
  setup.save_history({
      ActionServer::entry("default.mp4"),
      ActionServer::entry("chosen.mp4", chosen.string()),
      ActionServer::entry("linked.mp4", linked.string()),
      ActionServer::entry("elsewhere.mp4", chosen.string()),  // saved there, found only in the default folder
      ActionServer::entry("../secret.txt"),
      ActionServer::entry("out.mp4"),
      ActionServer::entry("beside.mp4"),
      ActionServer::entry("pipe.mp4"),
      ActionServer::entry("sub"),
      Json{{"filename", "edited.mp4"}, {"extra", true}},  // no entry: vouches for no file
  });
  const struct {
    std::string name;
    std::optional<fs::path> handed;  // the path the opener is given; nothing: refused
  } cases[] = {
      {"default.mp4", fs::canonical(setup.downloads()) / "default.mp4"},
      {"chosen.mp4", fs::canonical(chosen) / "chosen.mp4"},
      {"linked.mp4", fs::canonical(chosen) / "linked.mp4"},  // the link in the folder's path resolved
      {"unrecorded.mp4", std::nullopt},
      {"elsewhere.mp4", std::nullopt},
      {"../secret.txt", std::nullopt},
      {"out.mp4", std::nullopt},
      {"beside.mp4", std::nullopt},
      {"pipe.mp4", std::nullopt},
      {"sub", std::nullopt},
      {"edited.mp4", std::nullopt},
  };
  const int port = setup.server.port();
  std::size_t accepted = 0;
  for (const auto& test : cases) {
    for (const std::string_view route : {"/api/open-file", "/api/reveal-file"}) {
      SCOPED_TRACE(std::string(route) + " " + test.name);
      const auto response = post(port, std::string(route), Json{{"filename", test.name}}.dump());
      if (!test.handed) {
        EXPECT_EQ(response.status, 400);
        EXPECT_EQ(response.body, REFUSED);
        continue;
      }
      EXPECT_EQ(response.body, R"({"ok": true})");
      // Each call waited for before the next request: the record's order is the requests'.
      const auto calls = recorded_opener_calls(setup.record, ++accepted);
      ASSERT_EQ(calls.size(), accepted);
      const std::string expected = route == "/api/open-file"
                                       ? to_json_text(Json::array({"xdg-open", test.handed->string()}))
                                       : gdbus_show("file://" + test.handed->string());
      EXPECT_EQ(to_json_text(calls.back()), expected);
    }
  }
  recorded_up_to_a_marker(setup, accepted);  // nothing for the refusals
}

// Children of `pid` that have ended but were not reaped.
int zombies_of(pid_t pid) {
  int count = 0;
  for (const auto& [child, text] : process_files("stat")) {
    // The command name stands in parentheses and may itself hold spaces or parentheses, so the
    // last one is searched for. In "42 (a) b) Z 7" the text two characters further on starts with
    // state Z and parent 7.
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
  // Every opener is held until all twenty answers are in: answers that came
  // meanwhile waited for none of them.
  const TempFolder gate;
  const fs::path hold = gate.path() / "openers.hold";
  std::ofstream(hold).close();
  ActionServer setup(std::map<std::string, std::string>{{"QUORVANE_OPEN_HOLD", hold.string()}});
  const int port = setup.server.port();
  for (int i = 0; i < 20; ++i) EXPECT_EQ(post(port, "/api/open-folder", "").status, 200);
  EXPECT_EQ(recorded_opener_calls(setup.record, 0).size(), 0u) << "an opener ended before it was let go";
  fs::remove(hold);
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
            R"({"error": ")" + std::string(sentences::NO_FILE_MANAGER.text) + R"(", "code": "local"})");
}

}  // namespace
}  // namespace quorvane::testing
