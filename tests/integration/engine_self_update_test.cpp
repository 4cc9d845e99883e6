// Quorvane keeps its own engine current while it runs, against a release
// channel served on 127.0.0.1 whose sums are signed with a key made for the
// test: a newer release is put in place and used from the next run on, the
// same one is kept without fetching it, an older or badly signed one is
// refused (an older one fetched only once) and no channel at all is said so in
// /api/engine; an engine of the system's is never touched; a download running
// meanwhile goes on; with updates turned off nothing is fetched and the status
// says "off"; an engine 90 days old is out of date.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "common/json_text.h"
#include "common/locations.h"
#include "support/download_client.h"
#include "support/eventually.h"
#include "support/local_media.h"
#include "support/raw_http.h"
#include "support/server_process.h"
#include "support/signing_key.h"
#include "support/temp_folder.h"
#include "support/test_files.h"
#include "support/zip_writer.h"

namespace quorvane::testing {
namespace {

namespace fs = std::filesystem;
using Environment = std::map<std::string, std::string>;

const std::string KEPT = "; keeping the installed engine (2026.08.19).";

// An engine that answers --version with `version`, prints no verbose header,
// leaves each command line in `used` when one is given, and otherwise is the
// tests' engine stand-in.
std::string engine_script(const std::string& version, const fs::path& used = {}) {
  return "#!/bin/sh\n" + (used.empty() ? std::string() : "echo \"$*\" >> '" + used.string() + "'\n") +
         "case \" $* \" in\n"
         "  *\" --version \"*) echo " + version + "; exit 0 ;;\n"
         "  *\" -v \"*) exit 2 ;;\n"
         "esac\n"
         "exec '" + (support_bin() / "yt-dlp").string() + "' \"$@\"\n";
}

// A release channel: a folder served on 127.0.0.1, each body sent logged.
class Channel {
 public:
  Channel() {
    server_ = std::make_unique<TestProcess>(
        std::vector<std::string>{std::string(QUORVANE_SUPPORT_DIR) + "/media_server.py", folder_.path().string()},
        Environment{{"PATH", "/usr/bin:/bin"}, {"QUORVANE_MEDIA_LOG", log_.string()}}, "/usr/bin/python3");
    const auto port = server_->read_line();
    if (!port) throw std::runtime_error("the release channel did not start: " + server_->err());
    url_ = "http://127.0.0.1:" + *port;
  }

  // Puts `release` up as the newest release, under `folder` of the channel,
  // its sum in SHA2-256SUMS signed by `key`.
  void publish(const std::string& release, const SigningKey& key, const std::string& folder = "",
               const std::string& asset = "yt-dlp") {
    const fs::path where = folder_.path() / folder;
    write_file(where / asset, release);
    write_file(where / "SHA2-256SUMS", sha256_of(where / asset) + "  " + asset + "\n");
    key.sign(where / "SHA2-256SUMS");
  }
  const std::string& url() const { return url_; }
  // The paths sent so far, one a line.
  std::string sent() const { return read_file(log_); }

 private:
  TempFolder folder_;
  TempFolder scratch_;
  fs::path log_ = scratch_.path() / "sent.log";
  std::unique_ptr<TestProcess> server_;
  std::string url_;
};

// A home whose runtime folder holds Quorvane's own engine, `installed`.
struct Home {
  explicit Home(const std::optional<std::string>& installed) {
    if (installed) write_file(engine, *installed, true);
  }
  TempFolder folder;
  fs::path runtime = compute_locations({}, folder.path()).RUNTIME_DIR;
  fs::path engine = runtime / "yt-dlp";
};

// The environment that points Quorvane's updates at `channel` trusting `key`.
Environment update_environment(const std::string& channel, const SigningKey& key) {
  return {{"QUORVANE_ENGINE_RELEASES", channel},
          {"QUORVANE_ENGINE_KEY", key.public_key().string()},
          {"QUORVANE_ENGINE_ASSET", "yt-dlp"},
          {"QUORVANE_ENGINE_VERSION_SECONDS", "10"}};
}

Json engine_status(int port) { return parse_json_strict(get(port, "/api/engine").body); }

// /api/engine once the update in progress, if any, has ended (or 60 s passed).
Json once_update_ended(int port) {
  Json status;
  for (int i = 0; i < 600; ++i) {
    status = engine_status(port);
    const Json& state = status["update"]["state"];
    if (state == "done" || state == "failed") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return status;
}

class EngineSelfUpdate : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    release_key_ = new SigningKey();
    other_key_ = new SigningKey();
  }
  static void TearDownTestSuite() {
    delete release_key_;
    delete other_key_;
  }
  static SigningKey* release_key_;
  static SigningKey* other_key_;
};

SigningKey* EngineSelfUpdate::release_key_ = nullptr;
SigningKey* EngineSelfUpdate::other_key_ = nullptr;

TEST_F(EngineSelfUpdate, UpdatesKeepsOrRefusesAndSaysSoInTheEngineStatus) {
  const TempFolder scratch;
  const fs::path mark = scratch.path() / "ran";
  const std::string installed = engine_script("2026.08.19");
  const struct {
    std::string what;
    std::string release;
    const SigningKey* key;
    std::string folder;  // where the release lies on the channel
    bool reachable;
    Json update;
    std::string version;  // the engine's afterwards
    bool fetches_release;
  } cases[] = {
      {"a newer release", engine_script("2026.09.01"), release_key_, "", true,
       {{"state", "done"}, {"version", "2026.09.01"}, {"error", nullptr}}, "2026.09.01", true},
      {"the same release", installed, release_key_, "", true,
       {{"state", "done"}, {"version", nullptr}, {"error", nullptr}}, "2026.08.19", false},
      // Another build of the same version is put in place, and known by its sum from then on.
      {"the same version in other bytes", engine_script("2026.08.19") + "# rebuilt\n", release_key_, "", true,
       {{"state", "done"}, {"version", "2026.08.19"}, {"error", nullptr}}, "2026.08.19", true},
      // As the engine's own channel says it once "latest" was followed: no
      // need to fetch the release to know it is no newer.
      {"a channel that names the installed release", engine_script("2026.08.19") + "# rebuilt\n", release_key_,
       "download/2026.08.19", true, {{"state", "done"}, {"version", nullptr}, {"error", nullptr}}, "2026.08.19",
       false},
      {"an older release", engine_script("2026.08.01"), release_key_, "", true,
       {{"state", "failed"}, {"version", nullptr},
        {"error", "The engine's download is 2026.08.01, older than 2026.08.19" + KEPT}},
       "2026.08.19", true},
      {"a release signed by another key", "#!/bin/sh\ntouch '" + mark.string() + "'\necho 2030.01.01\n", other_key_,
       "", true,
       {{"state", "failed"}, {"version", nullptr},
        {"error", "The engine's checksums do not carry a good signature of its release key" + KEPT}},
       "2026.08.19", false},
      {"no channel", engine_script("2026.09.01"), release_key_, "", false,
       {{"state", "failed"}, {"version", nullptr},
        {"error", "Quorvane could not reach the engine's release channel" + KEPT}},
       "2026.08.19", false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    Channel channel;
    channel.publish(test.release, *test.key, test.folder);
    const Home home(installed);
    const std::string url = test.reachable ? channel.url() + (test.folder.empty() ? "" : "/" + test.folder)
                                           : "http://127.0.0.1:9";
    RunningServer server(home.folder.path(), {}, update_environment(url, *release_key_));
    const Json status = once_update_ended(server.port());
    EXPECT_EQ(status["update"], test.update);
    EXPECT_EQ(status["version"], test.version);
    EXPECT_EQ(read_file(home.engine), test.update["version"].is_string() ? test.release : installed);
    // The channel logs a body once it has sent it, which may be just after the update ended.
    const auto fetched = [&] { return channel.sent().find("/yt-dlp ") != std::string::npos; };
    const auto fetches = [&] {
      const std::string sent = channel.sent();
      int count = 0;
      for (auto at = sent.find("/yt-dlp "); at != std::string::npos; at = sent.find("/yt-dlp ", at + 1)) ++count;
      return count;
    };
    if (test.fetches_release) {
      EXPECT_TRUE(eventually(fetched)) << channel.sent();
    } else {
      EXPECT_FALSE(fetched()) << channel.sent();
    }
    EXPECT_FALSE(fs::exists(mark));
    // Asked again, it checks again and comes to the same end, fetching no
    // release it has seen: a newer one is in place, an older one remembered.
    EXPECT_EQ(post(server.port(), "/api/engine/update", "").status, 202);
    const Json again = once_update_ended(server.port());
    EXPECT_EQ(again["update"]["state"], test.update["state"]);
    if (test.update["state"] == "failed") {
      EXPECT_EQ(again["update"], test.update);
    }
    EXPECT_EQ(fetches(), test.fetches_release ? 1 : 0) << channel.sent();
  }
}

// The self-contained build, a zip of the program and its own libraries: it
// is unpacked into a versions folder and its program runs from there; asked
// again, the recorded sum says it is current without fetching it. A zip
// whose entry would land outside is refused and nothing of it stays.
TEST_F(EngineSelfUpdate, ASelfContainedBuildIsUnpackedInPlaceAndAnEscapingOneRefused) {
  const TempFolder scratch;
  const fs::path zip = scratch.path() / "release.zip";
  const std::string installed = engine_script("2026.08.19");
  const struct {
    std::string what;
    std::vector<ZipEntry> entries;
    Json update;
    std::string version;
  } cases[] = {
      {"the build",
       {zip_file("yt-dlp_linux", engine_script("2026.09.01"), true), zip_folder("_internal/"),
        zip_file("_internal/base_library.zip", "library"), zip_link("_internal/libpython.so", "base_library.zip")},
       {{"state", "done"}, {"version", "2026.09.01"}, {"error", nullptr}},
       "2026.09.01"},
      {"a zip that reaches outside",
       {zip_file("yt-dlp_linux", engine_script("2026.09.01"), true), zip_file("../../escaped", "x")},
       {{"state", "failed"}, {"version", nullptr},
        {"error", "The engine's download could not be unpacked safely" + KEPT}},
       "2026.08.19"},
      {"a zip with a link that leads out",
       {zip_file("yt-dlp_linux", engine_script("2026.09.01"), true), zip_link("_internal", "../../..")},
       {{"state", "failed"}, {"version", nullptr},
        {"error", "The engine's download could not be unpacked safely" + KEPT}},
       "2026.08.19"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    write_zip(zip, test.entries);
    Channel channel;
    channel.publish(read_file(zip), *release_key_, "", "yt-dlp_linux.zip");
    const Home home(installed);
    Environment environment = update_environment(channel.url(), *release_key_);
    environment["QUORVANE_ENGINE_ASSET"] = "yt-dlp_linux.zip";
    RunningServer server(home.folder.path(), {}, environment);
    EXPECT_EQ(once_update_ended(server.port())["update"], test.update);
    EXPECT_EQ(engine_status(server.port())["version"], test.version);
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(home.runtime)) left.insert(entry.path().filename().string());
    if (test.version == "2026.09.01") {
      EXPECT_EQ(fs::read_symlink(home.engine), fs::path("versions/2026.09.01/yt-dlp_linux"));
      EXPECT_EQ(read_file(home.runtime / "versions/2026.09.01/_internal/libpython.so"), "library");
      EXPECT_EQ(read_file(home.runtime / "yt-dlp.previous"), installed);
      EXPECT_EQ(post(server.port(), "/api/engine/update", "").status, 202);
      EXPECT_EQ(once_update_ended(server.port())["update"]["version"], nullptr);  // current
    } else {
      EXPECT_EQ(read_file(home.engine), installed);
      EXPECT_EQ(left, (std::set<std::string>{"yt-dlp"}));
      EXPECT_FALSE(fs::exists(home.runtime.parent_path() / "escaped"));
      EXPECT_FALSE(fs::exists(home.runtime / "escaped"));
    }
    // The zip was fetched once, whatever came after (logged once sent, maybe after the update ended).
    EXPECT_TRUE(eventually([&] { return channel.sent().find("/yt-dlp_linux.zip ") != std::string::npos; }));
    const std::string sent = channel.sent();
    EXPECT_EQ(sent.find("/yt-dlp_linux.zip "), sent.rfind("/yt-dlp_linux.zip ")) << sent;
  }
}

// The system's engine (the tests' stand-in on PATH, Debian's 2023.03.04
// behind it) is older than the minimum: Quorvane fetches its own copy into
// its runtime folder and runs that from then on.
TEST_F(EngineSelfUpdate, AnOldSystemEngineIsLeftAloneAndQuorvaneFetchesItsOwn) {
  const TempFolder scratch;
  const fs::path used = scratch.path() / "used";
  Channel channel;
  const std::string release = engine_script("2026.09.01", used);
  channel.publish(release, *release_key_);
  const std::string system_engine = read_file(support_bin() / "yt-dlp");
  const Home home(std::nullopt);
  RunningServer server(home.folder.path(), {}, update_environment(channel.url(), *release_key_));
  const Json status = once_update_ended(server.port());
  EXPECT_EQ(status["update"]["state"], "done") << to_json_text(status);
  EXPECT_EQ(status["version"], "2026.09.01");
  EXPECT_EQ(read_file(home.engine), release);
  EXPECT_EQ(read_file(support_bin() / "yt-dlp"), system_engine);

  fs::remove(used);  // the checks' own runs
  const auto card = post(server.port(), "/api/inspect", R"({"url": "https://youtu.be/AllHeights1"})");
  EXPECT_EQ(card.status, 200) << card.body;
  // Look-ups run the fetched release: this one with the link on its command
  // line, or the next started ahead of its link, once this one has ended.
  const auto ran_look_up = [&] {
    const std::string runs = read_file(used);
    return runs.find("AllHeights1") != std::string::npos || runs.find("--load-info-json -") != std::string::npos;
  };
  EXPECT_TRUE(eventually(ran_look_up)) << read_file(used);
}

// Every way of turning updates off: nothing is asked of the channel, at start
// or when the page asks, although the installed engine is older than the minimum.
TEST_F(EngineSelfUpdate, TurnedOffNothingIsFetched) {
  const struct {
    std::string what;
    std::vector<std::string> arguments;
    std::string settings;
  } cases[] = {
      {"--no-engine-update", {"--no-engine-update"}, ""},
      {"the settings file", {}, R"({"engineUpdates": false})"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    Channel channel;
    channel.publish(engine_script("2026.09.01"), *release_key_);
    const std::string installed = engine_script("2023.03.04");
    const Home home(installed);
    if (!test.settings.empty()) {
      write_file(compute_locations({}, home.folder.path()).SETTINGS_FILE, test.settings);
    }
    RunningServer server(home.folder.path(), test.arguments, update_environment(channel.url(), *release_key_));
    const Json off = {{"state", "off"}, {"version", nullptr}, {"error", nullptr}};
    // Said before anything is asked, so that the page offers no update.
    EXPECT_EQ(engine_status(server.port())["update"], off);
    const auto asked = post(server.port(), "/api/engine/update", "");
    EXPECT_EQ(asked.status, 202);
    // A check that started would say so in this answer already.
    EXPECT_EQ(parse_json_strict(asked.body)["update"], off) << asked.body;
    // Time for a fetch, had one started unseen, to reach the channel: it
    // only bounds how late one is looked for, and cannot fail a good run.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const Json status = engine_status(server.port());
    EXPECT_EQ(status["update"], off) << to_json_text(status);
    EXPECT_EQ(status["version"], "2023.03.04");
    EXPECT_EQ(channel.sent(), "");
    EXPECT_EQ(read_file(home.engine), installed);
  }
}

// The engine warns from 90 days after its release's day on, and /api/engine
// says it is out of date from then on: until a newer release is in place, or
// for good when none can be had (the page then says so). Today is fixed.
TEST_F(EngineSelfUpdate, AnEngineOlderThan90DaysIsOutOfDateUntilANewerOneIsIn) {
  const struct {
    std::string what;
    std::string today;
    std::optional<std::string> release;  // on the channel; nothing: no channel
    Json state;
    std::string version;
    bool up_to_date;
  } cases[] = {
      {"the day before its warning, no channel", "2026-11-16", std::nullopt, "failed", "2026.08.19", true},
      {"from the day of its warning, no channel", "2026-11-17", std::nullopt, "failed", "2026.08.19", false},
      {"the channel has nothing newer", "2026-11-20", engine_script("2026.08.19"), "done", "2026.08.19", false},
      {"a newer release", "2026-11-20", engine_script("2026.11.18"), "done", "2026.11.18", true},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    Channel channel;
    if (test.release) channel.publish(*test.release, *release_key_);
    const Home home(engine_script("2026.08.19"));
    write_file(home.runtime / "deno", "#!/bin/sh\necho 'deno 2.9.6 (stable)'\n", true);
    Environment environment = update_environment(test.release ? channel.url() : "http://127.0.0.1:9", *release_key_);
    environment["QUORVANE_TODAY"] = test.today;
    RunningServer server(home.folder.path(), {}, environment);
    const Json status = once_update_ended(server.port());
    EXPECT_EQ(status["update"]["state"], test.state) << to_json_text(status);
    EXPECT_EQ(status["version"], test.version);
    EXPECT_EQ(status["upToDate"], test.up_to_date) << to_json_text(status);
  }
}

// The engine in place is swapped while a download runs with it: the download
// ends as it would have, and the new engine is the one reported.
TEST_F(EngineSelfUpdate, ADownloadRunningThroughAnUpdateEndsUndisturbed) {
  const LocalMedia media(0.05);
  Channel channel;  // nothing published yet: the check at start finds no release
  // Debian's engine does the download: the installed engine says its version.
  const Home home(engine_script("2023.03.04"));
  // The ffmpeg that the engine merges with, found in the runtime folder
  // first: its work on the files waits until the test lets it go on, so the
  // download is held running for as long as the update takes.
  const TempFolder gate;
  const fs::path held = gate.path() / "held", go_on = gate.path() / "go-on";
  write_file(home.runtime / "ffmpeg",
             "#!/bin/sh\n"
             "case \" $* \" in\n"
             "  *\" -i \"*) : > '" + held.string() + "'\n"
             "    while [ ! -e '" + go_on.string() + "' ]; do sleep 0.05; done ;;\n"
             "esac\n"
             "exec /usr/bin/ffmpeg \"$@\"\n",
             true);
  fs::create_symlink("/usr/bin/ffprobe", home.runtime / "ffprobe");  // looked for beside it
  Environment environment = update_environment(channel.url(), *release_key_);
  environment.insert({"QUORVANE_TEST_MEDIA_URL", media.url_template()});
  RunningServer server(home.folder.path(), {}, environment);
  const int port = server.port();
  ASSERT_EQ(once_update_ended(port)["update"]["state"], "failed");

  const std::string job = start_download(port, "DashVideo01", "video", 360);
  ASSERT_TRUE(eventually([&] { return fs::exists(held); }, std::chrono::seconds(90)))
      << get(port, "/api/jobs/" + job).body;
  channel.publish(engine_script("2026.09.01"), *release_key_);
  EXPECT_EQ(post(port, "/api/engine/update", "").status, 202);
  const Json status = once_update_ended(port);
  EXPECT_EQ(status["update"]["version"], "2026.09.01") << to_json_text(status);
  const std::string during = parse_json_strict(get(port, "/api/jobs/" + job).body)["status"];
  EXPECT_TRUE(during == "downloading" || during == "processing") << during;

  write_file(go_on, "");
  const std::vector<Json> states = follow_job(port, job);
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(states.back()["status"], "done") << to_json_text(states.back());
  EXPECT_EQ(engine_status(port)["version"], "2026.09.01");
}

}  // namespace
}  // namespace quorvane::testing
