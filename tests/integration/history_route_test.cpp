// GET /api/history on the real binary, from the history file in HOME.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "common/json_text.h"

#include "common/locations.h"
#include "support/raw_http.h"
#include "support/server_process.h"
#include "support/temp_folder.h"

namespace quorvane::testing {
namespace {

TEST(HistoryRoute, AnswersTheFileInOneLineWithItsMemberOrder) {
  const TempFolder home;
  RunningServer server(home.path());
  EXPECT_EQ(get(server.port(), "/api/history").body, R"({"items": []})");

  const auto support = compute_locations({}, home.path()).SUPPORT_DIR;
  std::ofstream(support / "history.json")
      << "[\n  {\n    \"zeta\": \"Ünï\",\n    \"filename\": \"a.mp4\",\n    \"quality\": 720\n  },\n  3\n]";
  const auto response = get(server.port(), "/api/history?refresh=1");
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, R"({"items": [{"zeta": "Ünï", "filename": "a.mp4", "quality": 720}, 3]})");
}

TEST(HistoryRoute, AHostileFileIsReadAsEmptyOrCutToThirty) {
  const TempFolder home;
  RunningServer server(home.path());
  const auto file = compute_locations({}, home.path()).HISTORY_FILE;
  const struct {
    std::string what;
    std::string bytes;
    std::string body;
  } cases[] = {
      {"nested 100,000 deep", std::string(100000, '[') + std::string(100000, ']'), R"({"items": []})"},
      {"over 1 MiB", "[\"" + std::string(1 << 20, 'a') + "\"]", R"({"items": []})"},
      {"a hundred entries", [] {
         std::string many = "[0";
         for (int i = 1; i < 100; ++i) many += ", " + std::to_string(i);
         return many + "]";
       }(),
       [] {
         std::string thirty = R"({"items": [0)";
         for (int i = 1; i < 30; ++i) thirty += ", " + std::to_string(i);
         return thirty + "]}";
       }()},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << test.bytes;
    const auto response = get(server.port(), "/api/history");
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, test.body);
  }
  EXPECT_EQ(get(server.port(), "/api/health").status, 200);  // still serving
}

TEST(HistoryFile, TwoProcessesSavingAtOnceLoseNothing) {
  const TempFolder support;
  const std::string file = (support.path() / "history.json").string();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    std::filesystem::remove(file);
    TestProcess first({file, "a", "15"}, {}, QUORVANE_HISTORY_WRITER);
    TestProcess second({file, "b", "15"}, {}, QUORVANE_HISTORY_WRITER);
    ASSERT_EQ(first.wait(std::chrono::seconds(60)), 0) << first.err();
    ASSERT_EQ(second.wait(std::chrono::seconds(60)), 0) << second.err();
    std::ifstream in(file);
    const Json history = parse_json_strict(std::string(std::istreambuf_iterator<char>(in), {}));
    std::set<std::string> names;
    for (const Json& item : history) names.insert(item["filename"].get<std::string>());
    EXPECT_EQ(names.size(), 30u);  // every one of the thirty saves
  }
}

std::vector<std::string> names_in(const std::filesystem::path& file) {
  std::ifstream in(file);
  const Json history = parse_json_strict(std::string(std::istreambuf_iterator<char>(in), {}));
  std::vector<std::string> names;
  for (const Json& item : history) names.push_back(item["filename"].get<std::string>());
  return names;
}

TEST(HistoryRoute, RemovesOneEntryOrClearsThemAllAndTheFilesStay) {
  const TempFolder home;
  const auto file = compute_locations({}, home.path()).HISTORY_FILE;
  std::filesystem::create_directories(file.parent_path());
  TestProcess({file.string(), "f", "3"}, {}, QUORVANE_HISTORY_WRITER).wait();
  const auto downloads = home.path() / "Downloads/Quorvane";
  std::filesystem::create_directories(downloads);
  std::ofstream(downloads / "f1") << "x";
  RunningServer server(home.path());
  const int port = server.port();

  const struct {
    std::string body;
    int status;
    std::vector<std::string> left;
  } removals[] = {
      {R"({"filename": "f1"})", 200, {"f2", "f0"}},
      {R"({"filename": "f1"})", 200, {"f2", "f0"}},  // gone already
      {R"({"filename": "never"})", 200, {"f2", "f0"}},
      {R"({"filename": ""})", 400, {"f2", "f0"}},
      {R"({"filename": 5})", 400, {"f2", "f0"}},
      {R"({})", 400, {"f2", "f0"}},
  };
  for (const auto& removal : removals) {
    SCOPED_TRACE(removal.body);
    const auto response = post(port, "/api/history/remove", removal.body);
    EXPECT_EQ(response.status, removal.status);
    EXPECT_EQ(response.body, removal.status == 200 ? R"({"ok": true})"
                                                   : R"({"error": "Invalid request.", "code": "invalid-request"})");
    EXPECT_EQ(names_in(file), removal.left);
  }
  EXPECT_TRUE(std::filesystem::exists(downloads / "f1"));

  EXPECT_EQ(post(port, "/api/history/clear", "").body, R"({"ok": true})");
  EXPECT_EQ(get(port, "/api/history").body, R"({"items": []})");
  EXPECT_EQ(post(port, "/api/history/clear", "").status, 200);
  EXPECT_TRUE(std::filesystem::exists(downloads / "f1"));
}

// Another Quorvane saves while this one removes entries or clears: every
// entry it saved after the change is there, none of the removed ones are.
TEST(HistoryRoute, RemovingOrClearingWhileAnotherProcessSavesLosesNothingOfIt) {
  const TempFolder home;
  const auto file = compute_locations({}, home.path()).HISTORY_FILE;
  std::filesystem::create_directories(file.parent_path());
  RunningServer server(home.path());
  const int port = server.port();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    std::filesystem::remove(file);
    ASSERT_EQ(TestProcess({file.string(), "a", "15"}, {}, QUORVANE_HISTORY_WRITER).wait(), 0);
    TestProcess other({file.string(), "b", "15"}, {}, QUORVANE_HISTORY_WRITER);
    for (int i = 0; i < 15; ++i) {
      EXPECT_EQ(post(port, "/api/history/remove", R"({"filename": "a)" + std::to_string(i) + "\"}").status, 200);
    }
    ASSERT_EQ(other.wait(std::chrono::seconds(60)), 0) << other.err();
    const std::vector<std::string> names = names_in(file);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 15u);
    for (const std::string& name : names) EXPECT_EQ(name[0], 'b');

    // Cleared half-way: what the other saved after the clear is all there, newest first.
    TestProcess later({file.string(), "c", "20"}, {}, QUORVANE_HISTORY_WRITER);
    EXPECT_EQ(post(port, "/api/history/clear", "").status, 200);
    ASSERT_EQ(later.wait(std::chrono::seconds(60)), 0) << later.err();
    const std::vector<std::string> after = names_in(file);
    for (std::size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i], "c" + std::to_string(19 - i));
  }
}

}  // namespace
}  // namespace quorvane::testing
