// Choosing the download folder on the real binary: what is refused and why,
// the choice kept across runs, downloads saved there while older files are
// still found in the folder their history entry records.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "common/json_text.h"
#include "common/locations.h"
#include "support/download_client.h"
#include "support/local_media.h"
#include "support/opener_calls.h"
#include "support/raw_http.h"
#include "support/server_process.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace quorvane::testing {
namespace {

namespace fs = std::filesystem;

fs::path default_folder(const TempFolder& home) { return home.path() / "Downloads" / "Quorvane"; }
fs::path settings_file(const TempFolder& home) {
  return compute_locations({}, home.path()).SETTINGS_FILE;
}
fs::path history_file(const TempFolder& home) {
  return compute_locations({}, home.path()).HISTORY_FILE;
}

std::string folder_in_use(int port) { return parse_json_strict(get(port, "/api/health").body)["downloadDirectory"]; }

HttpResponse choose(int port, const Json& folder) {
  return post(port, "/api/download-folder", Json{{"folder", folder}}.dump());
}

TEST(DownloadFolder, RefusesEveryUnsuitableFolderWithItsSentence) {
  const TempFolder home;
  RunningServer server(home.path());
  const int port = server.port();
  const std::string before = folder_in_use(port);
  std::ofstream(home.path() / "a file.txt") << "x";
  fs::create_directories(home.path() / "locked");
  fs::permissions(home.path() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  fs::create_directories(home.path() / "cost $HOME");

  const auto refusal = [](const std::string& sentence, const std::string& code = "invalid-folder") {
    return to_json_text(Json{{"error", sentence}, {"code", code}});
  };
  const bool root = ::geteuid() == 0;
  const struct {
    const char* what;
    Json folder;
    std::string answer;
    bool needs_permissions = false;
  } cases[] = {
      {"missing", (home.path() / "missing").string(),
       refusal("That folder does not exist. Create it first, or choose another folder.")},
      {"below a file", (home.path() / "a file.txt" / "inner").string(),
       refusal("That folder does not exist. Create it first, or choose another folder.")},
      {"a file", (home.path() / "a file.txt").string(), refusal("That is a file, not a folder. Choose a folder.")},
      {"relative", "Movies/Quorvane", refusal("Give the folder's full path, starting with /.")},
      {"from the home folder", "~/Movies", refusal("Give the folder's full path, starting with /.")},
      {"a $ the engine would expand", (home.path() / "cost $HOME").string(),
       refusal("Quorvane cannot save to a folder whose path holds a $ sign. Choose another folder.")},
      {"a line break", "/tmp/a\nb",
       refusal("That folder's path is too long or holds characters Quorvane cannot use. Choose another folder.")},
      {"too long", "/" + std::string(5000, 'a'),
       refusal("That folder's path is too long or holds characters Quorvane cannot use. Choose another folder.")},
      {"not text", 5, refusal("Invalid request.", "invalid-request")},
      {"read-only", (home.path() / "locked").string(),
       refusal("Quorvane may not write to that folder. Choose another folder, or change its permissions."), true},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    if (test.needs_permissions && root) {
      std::printf("The read-only folder is not tried: running as root, whom permissions do not stop writing.\n");
      continue;
    }
    const auto response = choose(port, test.folder);
    EXPECT_EQ(response.status, 400);
    EXPECT_EQ(response.body, test.answer);
  }
  EXPECT_EQ(post(port, "/api/download-folder", "{}").body, refusal("Invalid request.", "invalid-request"));
  EXPECT_EQ(folder_in_use(port), before);
  EXPECT_FALSE(fs::exists(settings_file(home)));
  EXPECT_FALSE(fs::exists(home.path() / "missing"));
  EXPECT_TRUE(fs::is_empty(home.path() / "locked"));  // the write check leaves nothing behind
}

TEST(DownloadFolder, TheChoiceIsKeptAcrossARestartUntilTheDefaultIsChosenAgain) {
  const TempFolder home;
  const fs::path chosen = home.path() / "Films à voir";
  fs::create_directories(chosen);
  const std::map<std::string, std::string> environment = {
      {"QUORVANE_OPEN_RECORD", (home.path() / "opened.jsonl").string()}};
  {
    RunningServer server(home.path(), {}, environment);
    const std::string default_path = folder_in_use(server.port());
    EXPECT_EQ(default_path, default_folder(home).string());
    // A trailing "/" and a "." are the same folder.
    const auto response = choose(server.port(), chosen.string() + "/./");
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, to_json_text(Json{{"ok", true}, {"downloadDirectory", chosen.string()}}));
    EXPECT_EQ(get(server.port(), "/api/health").body,
              R"({"status": "ok", "downloadDirectory": ")" + chosen.string() + R"("})");
    EXPECT_TRUE(fs::is_empty(chosen));
  }
  EXPECT_EQ(parse_json_strict(read_file(settings_file(home)))["downloadFolder"], chosen.string());

  RunningServer again(home.path(), {}, environment);
  const int port = again.port();
  EXPECT_EQ(folder_in_use(port), chosen.string());
  EXPECT_EQ(post(port, "/api/open-folder", "").status, 200);
  EXPECT_EQ(to_json_text(recorded_opener_calls(home.path() / "opened.jsonl", 1)[0]),
            to_json_text(Json::array({"xdg-open", chosen.string()})));

  // Back to the default: by naming nothing, or the default folder itself.
  for (const Json& folder : {Json(""), Json(nullptr), Json(default_folder(home).string())}) {
    SCOPED_TRACE(folder.dump());
    ASSERT_EQ(choose(port, chosen.string()).status, 200);
    const auto response = choose(port, folder);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(folder_in_use(port), default_folder(home).string());
    EXPECT_EQ(read_file(settings_file(home)), "{}\n");
  }
}

TEST(DownloadFolder, AChosenFolderThatWentAwayIsNotMadeAgain) {
  const TempFolder home;
  const fs::path chosen = home.path() / "External";
  fs::create_directories(chosen);
  RunningServer server(home.path());
  const int port = server.port();
  ASSERT_EQ(choose(port, chosen.string()).status, 200);
  fs::remove(chosen);  // its disk unplugged

  const std::string sentence =
      "The download folder " + chosen.string() + " is not there any more. Connect its disk or choose another folder, then try again.";
  const Json last = follow_job(port, start_download(port, "ProgVideo01", "video", 240)).back();
  EXPECT_EQ(last["status"], "error");
  EXPECT_EQ(last["error"], sentence);
  EXPECT_EQ(last["code"], "local-folder");
  const auto opened = post(port, "/api/open-folder", "");
  EXPECT_EQ(opened.status, 502);
  EXPECT_EQ(opened.body, to_json_text(Json{{"error", sentence}, {"code", "local-folder"}}));
  EXPECT_FALSE(fs::exists(chosen));
}

// An entry as a Quorvane before folders could be chosen wrote it.
std::string old_entry(const std::string& filename) {
  return R"({"title": "Old", "channel": "C", "thumbnail": "", "filename": ")" + filename +
         R"(", "mode": "video", "quality": 240, "qualityLabel": "240p", "completedAt": 1765826000})";
}

TEST(DownloadFolder, ADownloadAfterTheChangeLandsThereAndOlderFilesStayFoundWhereTheyAre) {
  const LocalMedia media;
  const TempFolder home;
  const fs::path chosen = home.path() / "Chosen";
  fs::create_directories(chosen);
  fs::create_directories(default_folder(home));
  fs::create_directories(history_file(home).parent_path());
  std::ofstream(default_folder(home) / "Old [OldVideo001].mp4") << "old";
  const std::string old_history = "[\n  " + old_entry("Old [OldVideo001].mp4") + "\n]";
  std::ofstream(history_file(home)) << to_json_text_indented(parse_json_strict(old_history), 2);
  const std::string old_text = read_file(history_file(home));

  const fs::path record = home.path() / "opened.jsonl";
  RunningServer server(home.path(), {},
                       {{"QUORVANE_TEST_MEDIA_URL", media.url_template()},
                        {"QUORVANE_OPEN_RECORD", record.string()},
                        {"QUORVANE_OPEN_FAIL", "gdbus"}});  // reveal falls back to opening the folder
  const int port = server.port();
  ASSERT_EQ(choose(port, chosen.string()).status, 200);

  const Json last = follow_job(port, start_download(port, "ProgVideo01", "video", 240)).back();
  ASSERT_EQ(last["status"], "done") << to_json_text(last);
  EXPECT_EQ(last["detail"], "Saved to " + chosen.string());
  const std::string name = last["filename"];
  EXPECT_TRUE(fs::is_regular_file(chosen / name));
  EXPECT_FALSE(fs::exists(default_folder(home) / name));

  // The new entry records its folder; the old one is kept byte for byte.
  const std::string text = read_file(history_file(home));
  const Json history = parse_json_strict(text);
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[0]["folder"], chosen.string());
  EXPECT_EQ(history[0]["filename"], name);
  EXPECT_EQ(text.substr(text.find("  {\n    \"title\": \"Old\"")), old_text.substr(2));

  // Each file is found in the folder its entry records, opened and shown.
  const Json new_file{{"filename", name}};
  const Json old_file{{"filename", "Old [OldVideo001].mp4"}};
  EXPECT_EQ(post(port, "/api/open-file", new_file.dump()).body, R"({"ok": true})");
  EXPECT_EQ(to_json_text(recorded_opener_calls(record, 1).back()), to_json_text(Json::array({"xdg-open", (chosen / name).string()})));
  EXPECT_EQ(post(port, "/api/open-file", old_file.dump()).body, R"({"ok": true})");
  EXPECT_EQ(to_json_text(recorded_opener_calls(record, 2).back()),
            to_json_text(Json::array({"xdg-open", (default_folder(home) / "Old [OldVideo001].mp4").string()})));
  EXPECT_EQ(post(port, "/api/reveal-file", old_file.dump()).status, 200);
  const auto calls = recorded_opener_calls(record, 4);
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[2][0], "gdbus");
  EXPECT_EQ(to_json_text(calls[3]), to_json_text(Json::array({"xdg-open", default_folder(home).string()})));

  // A file of the same name elsewhere is not the entry's: the server looks only where the entry says.
  fs::rename(default_folder(home) / "Old [OldVideo001].mp4", chosen / "Old [OldVideo001].mp4");
  const auto gone = post(port, "/api/open-file", old_file.dump());
  EXPECT_EQ(gone.status, 400);
  EXPECT_EQ(gone.body, R"({"error": "The finished file could not be found.", "code": "missing-file"})");
  // Nothing was opened for it: the next call recorded is the folder opened after it.
  EXPECT_EQ(post(port, "/api/open-folder", "").status, 200);
  const auto after = recorded_opener_calls(record, 5);
  ASSERT_EQ(after.size(), 5u);
  EXPECT_EQ(to_json_text(after[4]), to_json_text(Json::array({"xdg-open", chosen.string()})));
}

}  // namespace
}  // namespace quorvane::testing
