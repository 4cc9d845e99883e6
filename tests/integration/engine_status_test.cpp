// GET /api/engine on the real binary: Debian's 2023 engine as found on PATH,
// and the current release found first in Quorvane's own runtime folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "common/json_text.h"
#include "common/locations.h"
#include "engine/engine_profile.h"
#include "processes/child_process.h"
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

// Whether the engine's one-file zip holds the challenge solver's package.
bool bundles_the_solver(const fs::path& engine) {
  TestProcess lister({"-c",
                      "import sys, zipfile; "
                      "sys.exit(0 if any(n.startswith('yt_dlp_ejs/') for n in zipfile.ZipFile(sys.argv[1]).namelist()) "
                      "else 1)",
                      engine.string()},
                     {{"PATH", "/usr/bin:/bin"}}, "/usr/bin/python3");
  return lister.wait(std::chrono::seconds(30)) == 0;
}

TEST(EngineStatus, FindsTheCurrentEngineAndDenoInTheRuntimeFolderFirst) {
  const auto engine = current_engine_file();
  if (!engine) GTEST_SKIP() << CURRENT_ENGINE_ABSENT;
  const TempFolder home;
  const fs::path runtime = compute_locations({}, home.path()).RUNTIME_DIR;
  write_script(runtime / "yt-dlp", "#!/bin/sh\nexec /usr/bin/python3 '" + engine->string() + "' \"$@\"\n");
  write_script(runtime / "deno", "#!/bin/sh\necho 'deno 2.9.6 (stable, release, x86_64-unknown-linux-gnu)'\n");
  // PATH as an app opened from the desktop has it: neither the engine nor deno on it.
  TestProcess process({"--port", "0", "--no-open"}, {{"HOME", home.path().string()}, {"PATH", "/usr/bin:/bin"}});
  const auto line = process.read_line(std::chrono::seconds(60));
  ASSERT_TRUE(line) << process.err();
  const int port = std::stoi(line->substr(line->rfind(':') + 1));
  const auto response = get(port, "/api/engine");
  EXPECT_EQ(response.status, 200);
  // Built from source, it lacks the solver scripts: it fetches them on first use; the
  // release channel's own file carries them. Then the state of the engine's update,
  // which moves on by itself.
  const std::string solver = bundles_the_solver(*engine) ? "bundled" : "fetched";
  EXPECT_TRUE(response.body.starts_with(R"({"version": "2026.08.19", "upToDate": true, "jsRuntime": "deno 2.9.6", )"
                                        R"("challengeSolver": ")" + solver +
                                        R"(", "platform": "linux", "packaged": false, "firstEngine": null, "update": {"state": )"))
      << response.body;
}

// A stand-in engine in the runtime folder whose verbose header names
// `version` and `libraries`; it records a look-up's arguments in "look-up"
// beside itself and answers with a fixture's record. The engine readied
// after each look-up records its options too, as soon as it starts.
void write_engine_with_header(const fs::path& runtime, const std::string& version, const std::string& libraries) {
  write_script(runtime / "yt-dlp",
               "#!/bin/sh\n"
               "case \" $* \" in\n"
               "  *\" -v \"*)\n"
               "    echo '[debug] yt-dlp version stable@" + version + " from yt-dlp/yt-dlp [594bd50c2] (zip)' >&2\n" +
               (libraries.empty() ? "" : "    echo '[debug] Optional libraries: " + libraries + "' >&2\n") +
               "    exit 2 ;;\n"
               "  *\" -J \"*)\n"
               // Renamed into place: the engine readied after a look-up records
               // the same options, and a reader must never see a half-written file.
               "    printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/look-up.$$\"\n"
               "    mv \"$(dirname \"$0\")/look-up.$$\" \"$(dirname \"$0\")/look-up\"\n"
               "    cat '" + std::string(QUORVANE_ENGINE_FIXTURES) + "/AllHeights1.json'\n"
               "    exit 0 ;;\n"
               "esac\n"
               "cat >/dev/null\n"
               "exit 1\n");
}

std::vector<std::string> lines_of(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(EngineStatus, SaysHowTheEngineSolvesYouTubesChallengesAndLetsItFetchTheSolver) {
  const struct {
    const char* name;
    std::string version, libraries;
    bool deno;
    Json solver;
    bool up_to_date;
    bool fetches;  // the look-up allows --remote-components ejs:github
  } cases[] = {
      {"official release with deno", "2026.08.19", "certifi-2026.05.20, yt_dlp_ejs-0.3.1", true, "bundled", true, false},
      {"built from source with deno", "2026.08.19", "certifi-2026.05.20", true, "fetched", true, true},
      {"built from source without a runtime", "2026.08.19", "certifi-2026.05.20", false, nullptr, false, false},
      {"official release without a runtime", "2026.08.19", "yt_dlp_ejs-0.3.1", false, nullptr, false, false},
      {"too old for the solver", "2025.10.22", "certifi-2025.10.5", true, nullptr, false, false},
      {"Debian's", "2023.03.04", "certifi-2022.09.24", true, nullptr, false, false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    const TempFolder home;
    const fs::path runtime = compute_locations({}, home.path()).RUNTIME_DIR;
    write_engine_with_header(runtime, test.version, test.libraries);
    if (test.deno) write_script(runtime / "deno", "#!/bin/sh\necho 'deno 2.9.6 (stable, release)'\n");
    // Without the stand-ins' folder: no other engine, and no runtime but the one written here.
    TestProcess process({"--port", "0", "--no-open"}, {{"HOME", home.path().string()}, {"PATH", "/usr/bin:/bin"}});
    const auto line = process.read_line(std::chrono::seconds(60));
    ASSERT_TRUE(line) << process.err();
    const int port = std::stoi(line->substr(line->rfind(':') + 1));

    const Json status = parse_json_strict(get(port, "/api/engine").body);
    EXPECT_EQ(status["version"], test.version);
    EXPECT_EQ(status["challengeSolver"], test.solver);
    EXPECT_EQ(status["upToDate"], test.up_to_date);

    const auto card = post(port, "/api/inspect", R"({"url": "https://youtu.be/AllHeights1"})");
    EXPECT_EQ(card.status, 200) << card.body;
    const auto arguments = lines_of(runtime / "look-up");
    const auto named = std::find(arguments.begin(), arguments.end(), "--remote-components");
    EXPECT_EQ(named != arguments.end(), test.fetches);
    if (named != arguments.end()) {
      ASSERT_NE(named + 1, arguments.end());
      EXPECT_EQ(*(named + 1), "ejs:github");
    }
  }
}

// The probe on the real engines, with a deno stand-in: the current release,
// built from source, must fetch the solver; Debian's is too old for it.
TEST(EngineStatus, TheRealEnginesHeadersAreRead) {
  const TempFolder folder;
  write_script(folder.path() / "deno", "#!/bin/sh\necho 'deno 2.9.6 (stable, release)'\n");
  const auto current = current_engine_file();
  if (current) write_script(folder.path() / "yt-dlp", "#!/bin/sh\nexec /usr/bin/python3 '" + current->string() + "' \"$@\"\n");
  const struct {
    const char* name;
    fs::path engine;
    std::string version;
    std::optional<ChallengeSolver> solver;
  } cases[] = {
      {"Debian's", "/usr/bin/yt-dlp", "2023.03.04", std::nullopt},
      {"the current release", folder.path() / "yt-dlp", "2026.08.19", ChallengeSolver::Fetched},
  };
  ChildProcesses children;
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    if (!fs::exists(test.engine)) {
      std::cout << "[  SKIPPED ] " << test.name << ": "
                << (test.engine == "/usr/bin/yt-dlp" ? "Debian's engine is not installed" : CURRENT_ENGINE_ABSENT)
                << "\n";
      continue;
    }
    const EngineProfile profile = probe_engine(
        RuntimeComponents{.engine = test.engine, .ffmpeg = "/usr/bin/ffmpeg", .deno = folder.path() / "deno"}, children);
    EXPECT_EQ(profile.version, test.version);
    EXPECT_EQ(profile.challenge_solver(), test.solver);
  }
}

}  // namespace
}  // namespace quorvane::testing
