// GET /api/engine on the real binary: Debian's 2023 engine as found on PATH,
// and the current release found first in Quorvane's own runtime folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "common/json_text.h"
#include "support/current_engine.h"
#include "support/raw_http.h"
#include "support/server_process.h"
#include "support/temp_folder.h"

namespace quorvane::testing {
namespace {

namespace fs = std::filesystem;

void write_script(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
  fs::permissions(path, fs::perms::owner_all);
}

TEST(EngineStatus, ReportsDebiansEngineAsOutOfDate) {
  const TempFolder home;
  RunningServer server(home.path());
  const auto response = get(server.port(), "/api/engine");
  EXPECT_EQ(response.status, 200);
  const Json status = parse_json_strict(response.body);
  EXPECT_EQ(status["version"], "2023.03.04");
  EXPECT_EQ(status["upToDate"], false);
  EXPECT_TRUE(status["jsRuntime"].is_null() || status["jsRuntime"].is_string());
}

TEST(EngineStatus, FindsTheCurrentEngineAndDenoInTheRuntimeFolderFirst) {
  const auto engine = current_engine_file();
  if (!engine) GTEST_SKIP() << CURRENT_ENGINE_ABSENT;
  const TempFolder home;
  const fs::path runtime = home.path() / "Library/Application Support/Quorvane/runtime";
  write_script(runtime / "yt-dlp", "#!/bin/sh\nexec /usr/bin/python3 '" + engine->string() + "' \"$@\"\n");
  write_script(runtime / "deno", "#!/bin/sh\necho 'deno 2.9.6 (stable, release, x86_64-unknown-linux-gnu)'\n");
  // PATH as an app opened from the desktop has it: neither the engine nor deno on it.
  TestProcess process({"--port", "0", "--no-open"}, {{"HOME", home.path().string()}, {"PATH", "/usr/bin:/bin"}});
  const auto line = process.read_line(std::chrono::seconds(20));
  ASSERT_TRUE(line) << process.err();
  const int port = std::stoi(line->substr(line->rfind(':') + 1));
  const auto response = get(port, "/api/engine");
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, R"({"version": "2026.08.19", "upToDate": true, "jsRuntime": "deno 2.9.6"})");
}

}  // namespace
}  // namespace quorvane::testing
