// GET /api/history on the real binary, from the history file in HOME.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "common/json_text.h"

#include "support/raw_http.h"
#include "support/server_process.h"
#include "support/temp_folder.h"

namespace quorvane::testing {
namespace {

TEST(HistoryRoute, AnswersTheFileInOneLineWithItsMemberOrder) {
  const TempFolder home;
  RunningServer server(home.path());
  EXPECT_EQ(get(server.port(), "/api/history").body, R"({"items": []})");

  const auto support = home.path() / "Library/Application Support/Quorvane";
  std::ofstream(support / "history.json")
      << "[\n  {\n    \"zeta\": \"Ünï\",\n    \"filename\": \"a.mp4\",\n    \"quality\": 720\n  },\n  3\n]";
  const auto response = get(server.port(), "/api/history?refresh=1");
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, R"({"items": [{"zeta": "Ünï", "filename": "a.mp4", "quality": 720}, 3]})");
}

TEST(HistoryRoute, AHostileFileIsReadAsEmptyOrCutToThirty) {
  const TempFolder home;
  RunningServer server(home.path());
  const auto file = home.path() / "Library/Application Support/Quorvane/history.json";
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

}  // namespace
}  // namespace quorvane::testing
