#include "engine/engine_profile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "processes/child_process.h"
#include "support/temp_folder.h"

namespace quorvane {
namespace {

TEST(EngineProfile, VersionsDecideWhatTheEngineIsTold) {
  const struct {
    std::string version;
    bool js_runtimes, ends_lines, up_to_date, no_update;
  } cases[] = {
      {"2022.11.11", false, false, false, false},
      {"2023.03.04", false, false, false, true},
      {"2023.06.21", false, true, false, true},
      {"2025.11.12", true, true, false, true},
      {"2026.08.19", true, true, true, true},
      {"2026.08.19.232744", true, true, true, true},  // a nightly
      {"2027.01.02", true, true, true, true},
      {"", false, false, false, false},
      {"garbage", false, false, false, false},
      {"2026.8", true, true, false, true},  // a shorter version is below the same with more parts
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.version);
    const EngineProfile profile{test.version, {}};
    EXPECT_EQ(profile.takes_js_runtimes(), test.js_runtimes);
    EXPECT_EQ(profile.ends_postprocess_lines(), test.ends_lines);
    EXPECT_EQ(profile.is_up_to_date(), test.up_to_date);
    EXPECT_EQ(profile.takes_no_update(), test.no_update);
  }
}

TEST(EngineProfile, ChoosesDenoFromTwoPointThreeElseNodeFromTwentyTwo) {
  EXPECT_EQ(runtime_version("deno 2.9.6 (stable, release, x86_64-unknown-linux-gnu)\nv8 14.0\ntypescript 5.9"), "2.9.6");
  EXPECT_EQ(runtime_version("v22.3.0\n"), "22.3.0");
  EXPECT_EQ(runtime_version("command not found"), "");
  const std::filesystem::path deno = "/rt/deno", node = "/usr/bin/node";
  const auto chosen = [&](std::string_view deno_says, std::string_view node_says) {
    const auto runtime = choose_js_runtime(deno, deno_says, node, node_says);
    return runtime ? runtime->name + " " + runtime->version : std::string("none");
  };
  EXPECT_EQ(chosen("deno 2.3.0 (stable)", "v22.0.0"), "deno 2.3.0");
  EXPECT_EQ(chosen("deno 2.2.9 (stable)", "v22.0.0"), "node 22.0.0");
  EXPECT_EQ(chosen("deno 1.46.3 (stable)", "v20.20.2"), "none");
  EXPECT_EQ(chosen("", "v24.1.0"), "node 24.1.0");
  EXPECT_FALSE(choose_js_runtime(std::nullopt, "", std::nullopt, ""));
}

TEST(EngineProfile, KnowsHowTheEngineSolvesYouTubesChallenges) {
  const JsRuntime deno{"deno", "/rt/deno", "2.9.6"};
  const struct {
    const char* name;
    EngineProfile profile;
    std::optional<ChallengeSolver> solver;
    bool ready;
  } cases[] = {
      {"current, bundled, runtime", {"2026.08.19", deno, true}, ChallengeSolver::Bundled, true},
      {"current, no solver, runtime", {"2026.08.19", deno, false}, ChallengeSolver::Fetched, true},
      {"current, bundled, no runtime", {"2026.08.19", {}, true}, {}, false},
      {"current, no solver, no runtime", {"2026.08.19", {}, false}, {}, false},
      {"first with the solver, too old", {"2025.11.12", deno, false}, ChallengeSolver::Fetched, false},
      {"before the solver", {"2025.10.22", deno, false}, {}, false},
      {"Debian's", {"2023.03.04", deno, false}, {}, false},
      {"unknown", {"", deno, true}, {}, false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(test.profile.challenge_solver(), test.solver);
    EXPECT_EQ(test.profile.is_ready_for_youtube(), test.ready);
  }
}

// A program in `temp` that prints `says` and exits with `status`.
std::filesystem::path program_saying(const TempFolder& temp, const std::string& name, const std::string& says,
                                     int status = 0) {
  const auto program = temp.path() / name;
  std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' '" << says << "'\nexit " << status << "\n";
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  return program;
}

TEST(EngineProfile, IsLearntFromWhatTheProgramsSayAndNeverFails) {
  const TempFolder temp;
  const struct {
    std::string engine_says;
    int status;
    std::string version;
  } cases[] = {
      {"2026.08.19", 0, "2026.08.19"},
      {"2026.08.19", 1, ""},  // a failed run says nothing
      {"yt-dlp 2026.08.19", 0, ""},
      {"", 0, ""},
  };
  ChildProcesses children;
  RuntimeComponents found{.engine = "", .ffmpeg = "/usr/bin/ffmpeg",
                          .deno = program_saying(temp, "deno", "deno 2.2.0 (stable)"),
                          .node = program_saying(temp, "node", "v22.3.0")};
  for (const auto& test : cases) {
    SCOPED_TRACE(test.engine_says);
    found.engine = program_saying(temp, "yt-dlp", test.engine_says, test.status);
    const EngineProfile profile = probe_engine(found, children);
    EXPECT_EQ(profile.version, test.version);
    ASSERT_TRUE(profile.js_runtime);  // deno too old: node
    EXPECT_EQ(profile.js_runtime->name + " " + profile.js_runtime->version, "node 22.3.0");
  }
  found.engine = temp.path() / "missing";
  EXPECT_EQ(probe_engine(found, children).version, "");
  // Once the application stops, nothing more is run: nothing is learnt.
  found.engine = program_saying(temp, "yt-dlp", "2026.08.19");
  children.end_all();
  const EngineProfile stopped = probe_engine(found, children);
  EXPECT_EQ(stopped.version, "");
  EXPECT_FALSE(stopped.js_runtime);
}

// An engine in `temp` that writes `header` to standard error when asked -v,
// then takes `then` (shell) to end; anything else fails.
std::filesystem::path engine_with_header(const TempFolder& temp, const std::string& header,
                                         const std::string& then = "exit 2") {
  const auto program = temp.path() / "yt-dlp";
  std::ofstream(program) << "#!/bin/sh\n[ \"$2\" = -v ] || exit 1\ncat >&2 <<'END'\n" << header << "\nEND\n" << then
                         << "\n";
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  return program;
}

TEST(EngineProfile, TheVerboseHeaderGivesTheVersionAndTheSolverInOneRun) {
  const TempFolder temp;
  const std::string version_line = "[debug] yt-dlp version stable@2026.08.19 from yt-dlp/yt-dlp [594bd50c2] (zip)\n";
  const struct {
    const char* name;
    std::string header, then;
    std::string version;
    bool bundles_solver;
  } cases[] = {
      {"the official release", version_line + "[debug] Optional libraries: certifi-2026.05.20, yt_dlp_ejs-0.3.1",
       "exit 2", "2026.08.19", true},
      {"from source", version_line + "[debug] Optional libraries: certifi-2026.05.20", "exit 2", "2026.08.19", false},
      // What follows the libraries' line is not waited for.
      {"slow after its libraries", version_line + "[debug] Optional libraries: yt_dlp_ejs-0.3.1", "sleep 30",
       "2026.08.19", true},
      // Not known to carry it: the engine is told to fetch it, which costs nothing if it has it.
      {"no libraries line", version_line, "exit 2", "2026.08.19", false},
      {"no header", "", "exit 2", "", false},
  };
  ChildProcesses children;
  RuntimeComponents found{.engine = "", .ffmpeg = "/usr/bin/ffmpeg",
                          .deno = program_saying(temp, "deno", "deno 2.9.6 (stable)")};
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    found.engine = engine_with_header(temp, test.header, test.then);
    const auto started = std::chrono::steady_clock::now();
    const EngineProfile profile = probe_engine(found, children);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(profile.version, test.version);
    EXPECT_EQ(profile.bundles_solver, test.bundles_solver);
    ASSERT_TRUE(profile.js_runtime);
    EXPECT_EQ(profile.js_runtime->version, "2.9.6");
  }
}

}  // namespace
}  // namespace quorvane
