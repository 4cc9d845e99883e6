// The browser's sign-in chosen through the API reaches every engine run:
// look-ups, downloads and the engines started ahead, seen in the stand-in's
// log of its arguments and in the command lines of quorvane's children.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "common/json_text.h"
#include "common/locations.h"
#include "support/current_engine.h"
#include "support/download_client.h"
#include "support/engine_server.h"
#include "support/eventually.h"
#include "support/process_checks.h"
#include "support/raw_http.h"
#include "support/server_process.h"
#include "support/temp_folder.h"

namespace quorvane::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* LOOK_UP_AHEAD = "--load-info-json -";

// The look-up engine waiting ahead other than `other`, once there is
// exactly one, and whether it was started with the sign-in option.
struct Ahead {
  pid_t pid = 0;
  bool signed_in = false;
};
Ahead look_up_engine_ahead(pid_t quorvane, pid_t other = 0) {
  Ahead ahead;
  eventually([&] {
    auto found = children_with(quorvane, LOOK_UP_AHEAD);
    std::erase(found, other);
    if (found.size() != 1) return false;
    ahead.pid = found[0];
    const auto signed_in = children_with(quorvane, "--cookies-from-browser chromium:Profile 1 ");
    ahead.signed_in = std::find(signed_in.begin(), signed_in.end(), ahead.pid) != signed_in.end();
    return true;
  }, 60s);
  return ahead;
}

// Each logged call's arguments.
std::vector<std::vector<std::string>> engine_calls(const fs::path& log) {
  std::vector<std::vector<std::string>> calls;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) calls.push_back(parse_json_strict(line).get<std::vector<std::string>>());
  }
  return calls;
}

// The value of the call's --cookies-from-browser, checked to come before any
// "--"; empty without one.
std::string sign_in_of(const std::vector<std::string>& call) {
  const auto option = std::find(call.begin(), call.end(), "--cookies-from-browser");
  if (option == call.end() || option + 1 == call.end()) return "";
  EXPECT_LT(option, std::find(call.begin(), call.end(), "--"));
  return *(option + 1);
}

bool is_look_up(const std::vector<std::string>& call) {
  return std::find(call.begin(), call.end(), "-J") != call.end();
}
bool is_download(const std::vector<std::string>& call) {
  return std::find(call.begin(), call.end(), "--progress-template") != call.end();
}

// The `nth` logged call that `kind` picks, once it is logged.
std::vector<std::string> logged_call(const fs::path& log, bool (*kind)(const std::vector<std::string>&),
                                     std::size_t nth) {
  std::vector<std::string> found;
  eventually([&] {
    std::size_t seen = 0;
    for (const auto& call : engine_calls(log)) {
      if (kind(call) && seen++ == nth) {
        found = call;
        return true;
      }
    }
    return false;
  }, 60s);
  return found;
}

void make_file(const fs::path& file) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "";
}

TEST(SignIn, TheChosenBrowserReachesEveryEngineRunUntilItIsStopped) {
  const TempFolder home;
  make_file(home.path() / ".config/chromium/Default/Cookies");
  make_file(home.path() / ".config/chromium/Profile 1/Network/Cookies");
  const fs::path log = home.path() / "engine.log";
  RunningServer server(home.path(), {}, {{"QUORVANE_ENGINE_LOG", log.string()}, {"XDG_CONFIG_HOME", ""}});
  const int port = server.port();
  const pid_t quorvane = server.process().pid();

  auto answer = get(port, "/api/sign-in");
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(parse_json_strict(answer.body),
            parse_json_strict(R"({"using": null, "browsers": [
                {"browser": "chromium", "name": "Chromium", "profiles": ["Default", "Profile 1"]}]})"));

  struct Refused {
    const char* body;
    const char* code;
  };
  for (const Refused& refused : {Refused{R"({"browser": "chrome", "profile": "Default"})", "invalid-choice"},
                                 Refused{R"({"browser": "chromium", "profile": "Profile 2"})", "invalid-choice"},
                                 Refused{R"({"browser": "chromium"})", "invalid-choice"},
                                 Refused{R"({"browser": 7})", "invalid-request"},
                                 Refused{R"({})", "invalid-request"}}) {
    answer = post(port, "/api/sign-in", refused.body);
    EXPECT_EQ(answer.status, 400) << refused.body;
    EXPECT_EQ(parse_json_strict(answer.body)["code"], refused.code) << refused.body;
  }
  EXPECT_FALSE(fs::exists(compute_locations({}, home.path()).SETTINGS_FILE));

  // The engine started ahead at start has no sign-in; the choice replaces it.
  const Ahead first = look_up_engine_ahead(quorvane);
  ASSERT_NE(first.pid, 0);
  EXPECT_FALSE(first.signed_in);
  answer = post(port, "/api/sign-in", R"({"browser": "chromium", "profile": "Profile 1"})");
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, R"({"using": {"browser": "chromium", "profile": "Profile 1"}})");
  EXPECT_TRUE(ends_soon(first.pid));
  const Ahead signed_in = look_up_engine_ahead(quorvane, first.pid);
  EXPECT_TRUE(signed_in.signed_in);
  EXPECT_EQ(parse_json_strict(get(port, "/api/sign-in").body)["using"],
            parse_json_strict(R"({"browser": "chromium", "profile": "Profile 1"})"));

  // A look-up, by that engine, and the download after it.
  answer = post(port, "/api/inspect", R"({"url": "https://youtu.be/dQw4w9WgXcQ"})");
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_TRUE(ends_soon(signed_in.pid));
  EXPECT_EQ(sign_in_of(logged_call(log, is_look_up, 0)), "chromium:Profile 1");
  const long long quality = parse_json_strict(answer.body)["videoQualities"][0]["value"].get<long long>();
  const std::string job = start_download(port, "dQw4w9WgXcQ", "video", quality);
  EXPECT_EQ(sign_in_of(logged_call(log, is_download, 0)), "chromium:Profile 1");
  EXPECT_FALSE(follow_job(port, job).empty());  // ended, however it went

  // Stopped: the engine ahead is replaced again, and runs go without it.
  const Ahead before_stop = look_up_engine_ahead(quorvane, signed_in.pid);
  EXPECT_TRUE(before_stop.signed_in);
  answer = post(port, "/api/sign-in", R"({"browser": null})");
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, R"({"using": null})");
  EXPECT_TRUE(ends_soon(before_stop.pid));
  const Ahead stopped = look_up_engine_ahead(quorvane, before_stop.pid);
  EXPECT_NE(stopped.pid, 0);
  EXPECT_FALSE(stopped.signed_in);
  answer = post(port, "/api/inspect", R"({"url": "https://youtu.be/AllHeights1"})");
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(sign_in_of(logged_call(log, is_look_up, 1)), "");
  EXPECT_EQ(parse_json_strict(get(port, "/api/sign-in").body)["using"], Json());
}

// The current engine reads the cookie a real Chromium profile holds: a video
// that needs it fails before the choice and is found after it.
TEST(SignIn, TheRealEngineReadsTheChosenChromiumProfilesCookies) {
  if (!fs::exists("/usr/bin/chromium")) GTEST_SKIP() << "chromium is not installed (/usr/bin/chromium)";
  std::string media_folder = QUORVANE_TEST_MEDIA_DIR;
  const std::string make = "'" + std::string(QUORVANE_SUPPORT_DIR) + "/make_test_media.sh' '" + media_folder + "'";
  ASSERT_EQ(std::system(make.c_str()), 0);
  TestProcess media({std::string(QUORVANE_SUPPORT_DIR) + "/media_server.py", media_folder},
                    {{"PATH", "/usr/bin:/bin"}, {"QUORVANE_MEDIA_COOKIE", "qvsession=signed-in"}}, "/usr/bin/python3");
  const auto media_port = media.read_line(std::chrono::seconds(30));
  ASSERT_TRUE(media_port) << media.err();
  const std::string media_url = "http://127.0.0.1:" + *media_port;
  const auto server = EngineServer::start("current", media_url + "/{id}");
  if (!server) GTEST_SKIP() << CURRENT_ENGINE_ABSENT;
  const int port = server->port();
  const std::string look_up = R"({"url": "https://www.youtube.com/watch?v=DashVideo01"})";
  EXPECT_NE(post(port, "/api/inspect", look_up).status, 200);  // refused without the cookie
  EXPECT_EQ(follow_job(port, start_download(port, "DashVideo01", "audio", 128)).back()["status"], "error");

  // A profile of the user's own Chromium, signed in by a visit to the page.
  const fs::path home = server->downloads().parent_path().parent_path();
  std::vector<std::string> chromium = {"--headless", "--user-data-dir=" + (home / ".config/chromium").string(),
                                       "--password-store=basic", "--no-first-run"};
  if (::geteuid() == 0) chromium.push_back("--no-sandbox");
  chromium.insert(chromium.end(), {"--dump-dom", media_url + "/set-cookie"});
  TestProcess browser(chromium, {{"PATH", "/usr/bin:/bin"}, {"HOME", home.string()}}, "/usr/bin/chromium");
  ASSERT_EQ(browser.wait(std::chrono::seconds(120)), 0) << browser.err();
  ASSERT_TRUE(fs::exists(home / ".config/chromium/Default/Cookies"));

  const Json found = parse_json_strict(get(port, "/api/sign-in").body)["browsers"];
  EXPECT_EQ(found, parse_json_strict(R"([{"browser": "chromium", "name": "Chromium", "profiles": ["Default"]}])"));
  ASSERT_EQ(post(port, "/api/sign-in", R"({"browser": "chromium", "profile": "Default"})").status, 200);
  const auto answer = post(port, "/api/inspect", look_up);
  EXPECT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(parse_json_strict(answer.body)["id"], "DashVideo01") << answer.body;
  // The download through the same wall is saved, its file whole.
  const Json saved = follow_job(port, start_download(port, "DashVideo01", "audio", 128)).back();
  ASSERT_EQ(saved["status"], "done") << to_json_text(saved);
  EXPECT_GT(fs::file_size(server->downloads() / saved["filename"].get<std::string>()), 0u);
}

}  // namespace
}  // namespace quorvane::testing
