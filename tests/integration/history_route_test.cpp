// GET /api/history on the real binary, from the history file in HOME.
#include <gtest/gtest.h>

#include <fstream>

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

}  // namespace
}  // namespace quorvane::testing
