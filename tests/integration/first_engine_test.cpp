// An installed copy (PREFIX/bin/quorvane beside PREFIX/share/quorvane) needs
// no start.command: started without a usable engine it fetches its own from
// a release channel served on 127.0.0.1, with every check of an update, while
// /api/engine says so and a look-up sent meanwhile waits for it; a fetch that
// fails, or updates turned off, give a sentence that points at nothing of the
// source tree. A run from the build tree without an engine still ends at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>

#include "common/json_text.h"
#include "common/locations.h"
#include "common/sentences.h"
#include "engine_update/deno_fetch.h"
#include "support/download_client.h"
#include "support/eventually.h"
#include "support/raw_http.h"
#include "support/server_process.h"
#include "support/signing_key.h"
#include "support/temp_folder.h"
#include "support/test_files.h"

namespace quorvane::testing {
namespace {

namespace fs = std::filesystem;
using Environment = std::map<std::string, std::string>;

// An engine that answers --version with `version`, prints no verbose header,
// and otherwise is the tests' engine stand-in.
std::string engine_script(const std::string& version) {
  return "#!/bin/sh\n"
         "case \" $* \" in\n"
         "  *\" --version \"*) echo " + version + "; exit 0 ;;\n"
         "  *\" -v \"*) exit 2 ;;\n"
         "esac\n"
         "exec '" + (support_bin() / "yt-dlp").string() + "' \"$@\"\n";
}

// A release channel on 127.0.0.1 publishing `release`, signed by `key`.
// While the file hold() names exists, its bodies trickle (a kilobyte a
// second) and the release is padded to take minutes: the fetch is held
// under way until the test removes it.
class HeldChannel {
 public:
  HeldChannel(const std::string& release, const SigningKey& key) {
    write_file(hold_, "");
    write_file(folder_.path() / "yt-dlp", release + "#" + std::string(256 * 1024, '.') + "\n");
    write_file(folder_.path() / "SHA2-256SUMS", sha256_of(folder_.path() / "yt-dlp") + "  yt-dlp\n");
    key.sign(folder_.path() / "SHA2-256SUMS");
    server_ = std::make_unique<TestProcess>(
        std::vector<std::string>{std::string(QUORVANE_SUPPORT_DIR) + "/media_server.py", folder_.path().string()},
        Environment{{"PATH", "/usr/bin:/bin"}, {"QUORVANE_MEDIA_HOLD", hold_.string()}}, "/usr/bin/python3");
    const auto port = server_->read_line();
    if (!port) throw std::runtime_error("the release channel did not start: " + server_->err());
    url_ = "http://127.0.0.1:" + *port;
  }
  const std::string& url() const { return url_; }
  void release() { fs::remove(hold_); }

 private:
  TempFolder folder_;
  TempFolder scratch_;
  fs::path hold_ = scratch_.path() / "hold";
  std::unique_ptr<TestProcess> server_;
  std::string url_;
};

// PREFIX/bin/quorvane (the built program, linked or copied: the program's
// own path decides where it looks), PREFIX/share/quorvane/web and, unless
// told otherwise, a shipped ffmpeg in PREFIX/share/quorvane/bin. A PATH of
// its own offers python3 (the engine stand-in's) and no engine, unless one
// is put in tools, and a deno, unless told otherwise (without one the copy
// fetches its own).
struct PackagedCopy {
  explicit PackagedCopy(bool with_ffmpeg = true, bool with_deno = true) {
    fs::create_directories(program.parent_path());
    std::error_code error;
    fs::create_hard_link(QUORVANE_BINARY, program, error);
    if (error) fs::copy_file(QUORVANE_BINARY, program);
    fs::create_directories(share / "bin");
    fs::create_directory_symlink(fs::path(QUORVANE_SUPPORT_DIR) / ".." / ".." / "web", share / "web");
    if (with_ffmpeg) {
      fs::create_symlink("/usr/bin/ffmpeg", share / "bin" / "ffmpeg");
      fs::create_symlink("/usr/bin/ffprobe", share / "bin" / "ffprobe");
    }
    fs::create_directories(tools);
    fs::create_symlink("/usr/bin/python3", tools / "python3");
    if (with_deno) write_file(tools / "deno", "#!/bin/sh\necho 'deno 2.5.0 (stable, release)'\n", true);
  }
  TempFolder prefix;
  fs::path program = prefix.path() / "bin" / "quorvane";
  fs::path share = prefix.path() / "share" / "quorvane";
  fs::path tools = prefix.path() / "tools";
  TempFolder home;
};

// The engines Quorvane has put in place in the home's folders, wherever
// this system keeps them: each its runtime folder's link, read through.
std::vector<std::string> engines_in(const fs::path& home) {
  std::vector<std::string> engines;
  for (const auto& entry : fs::recursive_directory_iterator(home)) {
    if (entry.path().filename() == "yt-dlp" && entry.is_symlink()) engines.push_back(read_file(entry.path()));
  }
  return engines;
}

Environment environment_for(const PackagedCopy& copy, const std::string& channel, const SigningKey& key) {
  return {{"HOME", copy.home.path().string()},
          {"PATH", copy.tools.string()},
          {"QUORVANE_ENGINE_RELEASES", channel},
          {"QUORVANE_ENGINE_KEY", key.public_key().string()},
          {"QUORVANE_ENGINE_ASSET", "yt-dlp"},
          {"QUORVANE_ENGINE_VERSION_SECONDS", "10"}};
}

// The copy started and serving; its port. A line may come first (a move of
// old folders).
int serving_port(TestProcess& process) {
  const std::string prefix = "Quorvane is ready at http://127.0.0.1:";
  for (int lines = 0; lines < 5; ++lines) {
    const auto line = process.read_line(std::chrono::seconds(30));
    if (!line) break;
    if (line->starts_with(prefix)) return std::stoi(line->substr(prefix.size()));
  }
  throw std::runtime_error("quorvane did not start: " + process.out() + process.err());
}

Json engine_status(int port) { return parse_json_strict(get(port, "/api/engine").body); }

// /api/engine once `holds` is true of it (or 60 s passed, for a failing test).
Json engine_status_once(int port, const std::function<bool(const Json&)>& holds) {
  Json status;
  eventually([&] { return holds(status = engine_status(port)); }, std::chrono::seconds(60));
  return status;
}

class FirstEngine : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { key_ = new SigningKey(); }
  static void TearDownTestSuite() { delete key_; }
  static SigningKey* key_;
};
SigningKey* FirstEngine::key_ = nullptr;

// The release is held on its way: /api/engine says it is being fetched, and
// a look-up sent then is answered once it is in place, run by it.
TEST_F(FirstEngine, ALookUpSentWhileTheEngineIsFetchedWaitsForIt) {
  const struct {
    std::string what;
    std::optional<std::string> on_path;  // the system's engine, if any
  } cases[] = {
      {"no engine at all", std::nullopt},
      {"an engine older than the minimum", engine_script("2023.03.04")},
      {"an engine that gives no version", "#!/bin/sh\nexit 1\n"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    const std::string release = engine_script("2026.09.01");
    HeldChannel channel(release, *key_);
    const PackagedCopy copy;
    if (test.on_path) write_file(copy.tools / "yt-dlp", *test.on_path, true);
    TestProcess process({"--port", "0", "--no-open"}, environment_for(copy, channel.url(), *key_),
                        copy.program.string());
    const int port = serving_port(process);

    const Json fetching = engine_status_once(
        port, [](const Json& status) { return status["update"]["state"] == "fetching"; });
    EXPECT_EQ(fetching["firstEngine"], "fetching") << to_json_text(fetching);
    EXPECT_TRUE(engines_in(copy.home.path()).empty());
    std::future<HttpResponse> card = std::async(std::launch::async, [port] {
      return post(port, "/api/inspect", R"({"url": "https://youtu.be/AllHeights1"})");
    });
    // A download asked for meanwhile says why nothing moves, and can be cancelled while it waits.
    const std::string waiting = start_download(port, "AllHeights1", "video", 360);
    const auto job = [&] { return parse_json_strict(get(port, "/api/jobs/" + waiting).body); };
    EXPECT_TRUE(eventually([&] { return job()["detail"] == std::string(sentences::WAITING_FOR_FIRST_ENGINE); }))
        << to_json_text(job());
    EXPECT_EQ(post(port, "/api/jobs/" + waiting + "/cancel", "{}").status, 200);
    EXPECT_TRUE(eventually([&] { return job()["status"] == "cancelled"; })) << to_json_text(job());
    // Held until now: whenever the look-up arrived, it could only be
    // answered by the release.
    channel.release();
    const HttpResponse answer = card.get();
    EXPECT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(parse_json_strict(answer.body)["id"], "AllHeights1") << answer.body;

    // The waiting look-ups are let go before the check says it has ended.
    const Json fetched =
        engine_status_once(port, [](const Json& status) { return status["update"]["state"] != "fetching"; });
    EXPECT_EQ(fetched["firstEngine"], nullptr) << to_json_text(fetched);
    EXPECT_EQ(fetched["update"]["state"], "done");
    EXPECT_EQ(fetched["version"], "2026.09.01");
    const std::vector<std::string> engines = engines_in(copy.home.path());
    ASSERT_EQ(engines.size(), 1u);
    EXPECT_TRUE(engines[0].starts_with(release));
  }
}

// A current engine found at start is used as it is, with or without a
// channel to check: nothing is fetched and nothing waits past its judging.
// The engine an app bundle carries (share/quorvane/engine) comes before one
// on PATH, which may be old.
TEST_F(FirstEngine, ACurrentEngineFoundIsUsedAsItIs) {
  const struct {
    const char* where;
    std::vector<std::string> extra;
    bool carried;
  } cases[] = {
      {"on PATH, updates on", {}, false},
      {"on PATH", {"--no-engine-update"}, false},
      {"carried, an old one on PATH", {"--no-engine-update"}, true},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.where);
    const auto& extra = test.extra;
    const PackagedCopy copy;
    if (test.carried) {
      fs::create_directories(copy.share / "engine");
      write_file(copy.share / "engine" / "yt-dlp", engine_script("2026.08.19"), true);
      write_file(copy.tools / "yt-dlp", engine_script("2025.01.01"), true);
    } else {
      write_file(copy.tools / "yt-dlp", engine_script("2026.08.19"), true);
    }
    std::vector<std::string> command = {"--port", "0", "--no-open"};
    command.insert(command.end(), extra.begin(), extra.end());
    TestProcess process(command, environment_for(copy, "http://127.0.0.1:9", *key_), copy.program.string());
    const int port = serving_port(process);
    const HttpResponse card = post(port, "/api/inspect", R"({"url": "https://youtu.be/AllHeights1"})");
    EXPECT_EQ(card.status, 200) << card.body;
    const Json status = engine_status(port);
    EXPECT_EQ(status["firstEngine"], nullptr) << to_json_text(status);
    EXPECT_EQ(status["version"], "2026.08.19");
    EXPECT_TRUE(engines_in(copy.home.path()).empty());
  }
}

// Without an engine to be had, look-ups and downloads end with why, in
// words that point at nothing of the source tree.
TEST_F(FirstEngine, WithoutAFetchLookUpsAndDownloadsSayWhy) {
  const std::string unreachable = std::string(sentences::ENGINE_CHANNEL_UNREACHABLE) +
                                  std::string(sentences::NO_ENGINE_YET) + ".";
  const struct {
    std::string what;
    std::string settings;  // settings.json, if any
    Json update;
    std::string sentence;
  } cases[] = {
      {"no channel", "", {{"state", "failed"}, {"version", nullptr}, {"error", unreachable}}, unreachable},
      {"updates off in the settings", R"({"engineUpdates": false})",
       {{"state", "off"}, {"version", nullptr}, {"error", nullptr}}, std::string(sentences::NO_ENGINE_UPDATES_OFF)},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    const PackagedCopy copy;
    // Where older builds kept it: a start on Linux moves it to this system's place.
    if (!test.settings.empty()) {
      write_file(compute_locations({}, copy.home.path()).SETTINGS_FILE, test.settings);
    }
    TestProcess process({"--port", "0", "--no-open"}, environment_for(copy, "http://127.0.0.1:9", *key_),
                        copy.program.string());
    const int port = serving_port(process);
    const Json status =
        engine_status_once(port, [](const Json& status) { return status["firstEngine"] == "failed"; });
    EXPECT_EQ(status["firstEngine"], "failed") << to_json_text(status);
    EXPECT_EQ(status["update"], test.update);

    const HttpResponse card = post(port, "/api/inspect", R"({"url": "https://youtu.be/AllHeights1"})");
    EXPECT_EQ(card.status, 502);
    EXPECT_EQ(parse_json_strict(card.body),
              (Json{{"error", test.sentence}, {"code", "runtime-missing"}}));
    const std::vector<Json> states = follow_job(port, start_download(port, "AllHeights1", "video", 360));
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back()["status"], "error") << to_json_text(states.back());
    EXPECT_EQ(states.back()["error"], test.sentence) << to_json_text(states.back());
    EXPECT_EQ(test.sentence.find("start.command"), std::string::npos);
  }
}

// What ends a start at once: each its own sentence, only the build tree's
// pointing at start.command.
TEST_F(FirstEngine, AStartThatCannotWorkEndsWithItsSentence) {
  const struct {
    std::string what;
    bool packaged;
    bool ffmpeg;
    std::vector<std::string> arguments;
    std::string_view sentence;
  } cases[] = {
      {"packaged, no engine and --no-engine-update", true, true, {"--no-engine-update"},
       sentences::PACKAGED_ENGINE_OFF},
      {"packaged, no ffmpeg", true, false, {}, sentences::PACKAGED_FFMPEG_MISSING},
      {"the build tree, no engine", false, true, {}, sentences::RUNTIME_MISSING},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    const PackagedCopy copy(test.ffmpeg);
    std::vector<std::string> arguments = {"--port", "0", "--no-open"};
    arguments.insert(arguments.end(), test.arguments.begin(), test.arguments.end());
    TestProcess process(arguments, environment_for(copy, "http://127.0.0.1:9", *key_),
                        test.packaged ? copy.program.string() : std::string(QUORVANE_BINARY));
    EXPECT_EQ(process.wait(std::chrono::seconds(30)), 1);
    EXPECT_EQ(process.out(), std::string(test.sentence) + "\n");
    EXPECT_EQ(test.sentence.find("start.command") == std::string::npos, test.packaged);
    EXPECT_TRUE(engines_in(copy.home.path()).empty());
  }
}

// npm's registry on 127.0.0.1, serving this system's deno package: a deno
// that says `version`.
class DenoRegistry {
 public:
  explicit DenoRegistry(const std::string& version) {
    const TempFolder contents;
    write_file(contents.path() / "package/deno", "#!/bin/sh\necho 'deno " + version + " (stable, release)'\n", true);
    write_file(contents.path() / "package/package.json", R"({"name": "@deno/linux-x64-glibc"})");
    // Whichever system this is: the copy asks for its own package only.
    for (const DenoPin& pin : deno_pins()) {
      const fs::path tarball = folder_.path() / "@deno" / std::string(pin.package) / "-" /
                               (std::string(pin.package) + "-" + std::string(DENO_VERSION) + ".tgz");
      fs::create_directories(tarball.parent_path());
      TestProcess tar({"-czf", tarball.string(), "-C", contents.path().string(), "package"},
                      {{"PATH", "/usr/bin:/bin"}}, "/bin/tar");
      if (tar.wait() != 0) throw std::runtime_error("tar failed: " + tar.err());
      TestProcess digest({"-c",
                          "import base64, hashlib, sys; print('sha512-' + base64.b64encode("
                          "hashlib.sha512(open(sys.argv[1], 'rb').read()).digest()).decode())",
                          tarball.string()},
                         {{"PATH", "/usr/bin:/bin"}}, "/usr/bin/python3");
      if (digest.wait() != 0) throw std::runtime_error("no digest: " + digest.err());
      integrity_ = digest.out().substr(0, digest.out().find('\n'));
    }
    server_ = std::make_unique<TestProcess>(
        std::vector<std::string>{std::string(QUORVANE_SUPPORT_DIR) + "/media_server.py", folder_.path().string()},
        Environment{{"PATH", "/usr/bin:/bin"}, {"QUORVANE_MEDIA_LOG", log_.string()}}, "/usr/bin/python3");
    const auto port = server_->read_line();
    if (!port) throw std::runtime_error("the registry did not start: " + server_->err());
    url_ = "http://127.0.0.1:" + *port;
  }
  const std::string& url() const { return url_; }
  // The same for each system's package: they hold the same files.
  const std::string& integrity() const { return integrity_; }
  // What it has sent, one line a body.
  std::string sent() const { return fs::exists(log_) ? read_file(log_) : ""; }

 private:
  TempFolder folder_;
  TempFolder scratch_;
  fs::path log_ = scratch_.path() / "sent";
  std::unique_ptr<TestProcess> server_;
  std::string url_;
  std::string integrity_;
};

// An installed copy without a JavaScript runtime fetches deno once an engine
// is in place, first or found, and the engine uses it from then on; a
// package that fails its checks is said in the update's error, and leaves
// nothing, and look-ups go on without it.
TEST_F(FirstEngine, WithoutAJavaScriptRuntimeTheCopyFetchesDeno) {
  const std::string wrong_sum = std::string(sentences::DENO_WRONG_SUM) + std::string(sentences::DENO_FEWER);
  const struct {
    std::string what;
    std::optional<std::string> on_path;  // the system's engine, if any
    bool pinned_integrity;               // the package's own integrity is the one pinned
    Json js_runtime;
    std::string state;
    Json error;
  } cases[] = {
      {"no engine at first", std::nullopt, true, "deno 2.5.0", "done", nullptr},
      {"a current engine found", engine_script("2026.08.19"), true, "deno 2.5.0", "done", nullptr},
      {"a package that is not the pinned one", std::nullopt, false, nullptr, "failed", wrong_sum},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    const DenoRegistry registry("2.5.0");
    HeldChannel channel(engine_script(test.on_path ? "2026.08.19" : "2026.09.01"), *key_);
    channel.release();
    const PackagedCopy copy(true, false);
    if (test.on_path) write_file(copy.tools / "yt-dlp", *test.on_path, true);
    Environment environment = environment_for(copy, channel.url(), *key_);
    environment.insert({{"QUORVANE_NPM_REGISTRY", registry.url()},
                        {"QUORVANE_TEST_SEAMS", "1"},
                        {"QUORVANE_DENO_INTEGRITY",
                         test.pinned_integrity ? registry.integrity() : "sha512-" + std::string(86, 'A') + "=="}});
    TestProcess process({"--port", "0", "--no-open"}, environment, copy.program.string());
    const int port = serving_port(process);

    const Json status = engine_status_once(port, [](const Json& status) {
      return status["update"]["state"] == "done" || status["update"]["state"] == "failed";
    });
    EXPECT_EQ(status["update"]["state"], test.state) << to_json_text(status);
    EXPECT_EQ(status["update"]["error"], test.error) << to_json_text(status);
    EXPECT_EQ(status["jsRuntime"], test.js_runtime) << to_json_text(status);
    EXPECT_EQ(status["firstEngine"], nullptr);
    // The registry logs a body once it has sent it, which may be after the copy has it.
    EXPECT_TRUE(eventually([&] { return registry.sent() != ""; }));
    const fs::path runtime = compute_locations({}, copy.home.path()).RUNTIME_DIR;
    EXPECT_EQ(fs::exists(runtime / "deno"), test.pinned_integrity);
    for (const auto& entry : fs::directory_iterator(runtime)) {
      EXPECT_FALSE(entry.path().filename().string().starts_with(".deno")) << entry.path();
    }
    const HttpResponse card = post(port, "/api/inspect", R"({"url": "https://youtu.be/AllHeights1"})");
    EXPECT_EQ(card.status, 200) << card.body;
  }
}

// Told not to fetch, the copy fetches no deno either.
TEST_F(FirstEngine, WithUpdatesOffNoDenoIsFetched) {
  const struct {
    std::string what;
    std::vector<std::string> arguments;
    std::string settings;
  } cases[] = {
      {"--no-engine-update", {"--no-engine-update"}, ""},
      {"updates off in the settings", {}, R"({"engineUpdates": false})"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    const DenoRegistry registry("2.5.0");
    const PackagedCopy copy(true, false);
    write_file(copy.tools / "yt-dlp", engine_script("2026.08.19"), true);
    if (!test.settings.empty()) write_file(compute_locations({}, copy.home.path()).SETTINGS_FILE, test.settings);
    Environment environment = environment_for(copy, "http://127.0.0.1:9", *key_);
    environment.insert({{"QUORVANE_NPM_REGISTRY", registry.url()},
                        {"QUORVANE_TEST_SEAMS", "1"},
                        {"QUORVANE_DENO_INTEGRITY", registry.integrity()}});
    std::vector<std::string> arguments = {"--port", "0", "--no-open"};
    arguments.insert(arguments.end(), test.arguments.begin(), test.arguments.end());
    TestProcess process(arguments, environment, copy.program.string());
    const int port = serving_port(process);
    const HttpResponse card = post(port, "/api/inspect", R"({"url": "https://youtu.be/AllHeights1"})");
    EXPECT_EQ(card.status, 200) << card.body;
    const Json status = engine_status(port);
    EXPECT_EQ(status["update"]["state"], "off") << to_json_text(status);
    EXPECT_EQ(status["jsRuntime"], nullptr);
    EXPECT_EQ(registry.sent(), "");
    EXPECT_FALSE(fs::exists(compute_locations({}, copy.home.path()).RUNTIME_DIR / "deno"));
  }
}

}  // namespace
}  // namespace quorvane::testing
