// A playlist from its link to its files, with both real engines: a local
// page that lists local videos, which the engine's generic extractor reads as
// a playlist, stands in for the service's list. If the flat look-up's record
// or the downloads of its videos change in a way the playlist routes rely on,
// it shows here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "common/json_text.h"
#include "downloads/playlist_names.h"
#include "support/current_engine.h"
#include "support/download_client.h"
#include "support/engine_server.h"
#include "support/raw_http.h"

namespace quorvane::testing {
namespace {

namespace fs = std::filesystem;

const std::string LIST_LINK = "https://www.youtube.com/playlist?list=";

class PlaylistRealEngine : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    server_ = EngineServer::start(GetParam(), media_);
    if (!server_) GTEST_SKIP() << CURRENT_ENGINE_ABSENT;
  }
  int port() const { return server_->port(); }

  // What the engine was asked to do so far: look-ups and downloads, not the
  // start-up probe (-v; --version from an engine without a header).
  std::vector<Json> engine_work() const {
    std::vector<Json> calls;
    for (const Json& call : server_->engine_calls()) {
      const auto has = [&](const char* argument) {
        return std::find(call.begin(), call.end(), argument) != call.end();
      };
      if (!call.empty() && !has("-v") && !has("--version")) calls.push_back(call);
    }
    return calls;
  }
  std::vector<Json> look_ups() const {
    std::vector<Json> calls = engine_work();
    std::erase_if(calls, [](const Json& call) { return std::find(call.begin(), call.end(), "-J") == call.end(); });
    return calls;
  }

  // POST /api/playlist/download of `list_id` with the members in `choice`;
  // expects 202.
  Json save(const std::string& list_id, const std::string& choice) {
    const auto answer =
        post(port(), "/api/playlist/download", R"({"url": ")" + LIST_LINK + list_id + R"(", )" + choice + "}");
    EXPECT_EQ(answer.status, 202) << answer.body;
    return answer.status == 202 ? Json::parse(answer.body) : Json::object();
  }

  // Every job of `saved` followed to its end: their last states, in order.
  std::vector<Json> finish(const Json& saved) {
    std::vector<Json> ends;
    for (const Json& id : saved.value("jobIds", Json::array())) ends.push_back(follow_job(port(), id).back());
    return ends;
  }

  LocalMedia media_;
  std::unique_ptr<EngineServer> server_;
};

TEST_P(PlaylistRealEngine, ALocalListGivesItsCardFromOneFlatLookUp) {
  const std::string list =
      media_.playlist_page("Local list", {"DashVideo01.mpd", "ProgVideo01.mp4", "ShortClip01.mpd"});
  const auto answer = post(port(), "/api/playlist", R"({"url": ")" + LIST_LINK + list + R"("})");
  ASSERT_EQ(answer.status, 200) << answer.body;
  const Json card = Json::parse(answer.body);

  std::vector<std::string> members;
  for (const auto& [name, value] : card.items()) members.push_back(name);
  EXPECT_EQ(members, (std::vector<std::string>{"id", "title", "channel", "count", "url", "entries"}));
  EXPECT_EQ(card["id"], list);
  EXPECT_EQ(card["title"], "Local list");
  EXPECT_TRUE(card["channel"].is_string());  // the page names none
  EXPECT_EQ(card["count"], 3);
  EXPECT_EQ(card["url"], LIST_LINK + list);
  const char* ids[] = {"DashVideo01", "ProgVideo01", "ShortClip01"};
  ASSERT_EQ(card["entries"].size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(ids[i]);
    const Json& entry = card["entries"][i];
    EXPECT_EQ(entry["id"], ids[i]);
    EXPECT_EQ(entry["title"], "Local list (" + std::to_string(i + 1) + ")");
    EXPECT_EQ(entry["url"], std::string("https://www.youtube.com/watch?v=") + ids[i]);
    EXPECT_TRUE(entry["durationText"].is_string()) << to_json_text(entry);  // the page gives no length
    EXPECT_TRUE(entry.contains("thumbnail"));
    EXPECT_FALSE(entry.contains("available")) << to_json_text(entry);  // only on entries that cannot be saved
  }

  // One look-up of the list's own page, as a list, and none of each video.
  const std::vector<Json> calls = look_ups();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_NE(std::find(calls[0].begin(), calls[0].end(), "--flat-playlist"), calls[0].end()) << to_json_text(calls[0]);
  EXPECT_EQ(std::find(calls[0].begin(), calls[0].end(), "--no-playlist"), calls[0].end()) << to_json_text(calls[0]);
  EXPECT_EQ(calls[0].back(), LIST_LINK + list);

  // Kept like a card: asked again, it is answered without the engine.
  const auto again = post(port(), "/api/playlist", R"({"url": ")" + LIST_LINK + list + R"("})");
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.body, answer.body);
  EXPECT_EQ(look_ups().size(), 1u);
}

TEST_P(PlaylistRealEngine, AListLongerThanFiveHundredShowsItsFirstFiveHundredAndItsTotal) {
  std::vector<std::string> files;
  for (int i = 1; i <= 501; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Clip%07d.mp4", i);  // absent: the look-up does not fetch them
    files.push_back(name);
  }
  const std::string list = media_.playlist_page("Long list", files);
  const auto answer = post(port(), "/api/playlist", R"({"url": ")" + LIST_LINK + list + R"("})");
  ASSERT_EQ(answer.status, 200) << answer.body.substr(0, 500);
  const Json card = Json::parse(answer.body);
  EXPECT_EQ(card["count"], 501);
  ASSERT_EQ(card["entries"].size(), 500u);
  EXPECT_EQ(card["entries"][0]["id"], "Clip0000001");
  EXPECT_EQ(card["entries"][499]["id"], "Clip0000500");
  EXPECT_EQ(card["entries"][499]["title"], "Long list (500)");
}

// The list's three, chosen out of order, as MP3s, one of them saved already
// by an ordinary download: the other two are queued in the list's order with
// their places in the list, saved under the ordinary names, each with its
// history entry; asked again they are all skipped, unless asked again on
// purpose.
TEST_P(PlaylistRealEngine, ChosenVideosAreSavedAsMp3sInTheListsOrderAndOnce) {
  const std::string list =
      media_.playlist_page("Local list", {"DashVideo01.mpd", "ProgVideo01.mp4", "ShortClip01.mpd"});
  const Json alone = follow_job(port(), start_download(port(), "ProgVideo01", "audio", 128)).back();
  ASSERT_EQ(alone["status"], "done") << to_json_text(alone);
  EXPECT_FALSE(alone.contains("playlist")) << to_json_text(alone);  // only playlist jobs carry one

  const std::size_t looked_up = look_ups().size();
  const std::string choice = R"("mode": "audio", "quality": 128, "ids": ["ShortClip01", "ProgVideo01", "DashVideo01"])";
  const Json saved = save(list, choice);
  ASSERT_EQ(saved["jobIds"].size(), 2u) << to_json_text(saved);
  ASSERT_EQ(saved["skipped"].size(), 1u) << to_json_text(saved);
  EXPECT_EQ(saved["skipped"][0]["id"], "ProgVideo01");
  EXPECT_EQ(saved["notQueued"], 0);
  EXPECT_EQ(look_ups().size(), looked_up + 1);  // the list's card, once, for this request

  // While the jobs are listed, each names its list and its place in it, after its other members.
  const struct {
    const char* id;
    int index;
  } expected[] = {{"DashVideo01", 1}, {"ShortClip01", 3}};
  const Json listed = Json::parse(get(port(), "/api/jobs").body)["items"];
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(expected[i].id);
    const Json job = Json::parse(get(port(), "/api/jobs/" + saved["jobIds"][i].get<std::string>()).body);
    const Json place = {{"id", list}, {"title", "Local list"}, {"index", expected[i].index}};
    ASSERT_TRUE(job.contains("playlist")) << to_json_text(job);
    EXPECT_EQ(job["playlist"], place);
    EXPECT_EQ(std::prev(job.end()).key(), "playlist");
    const auto item = std::find_if(listed.begin(), listed.end(), [&](const Json& j) { return j["id"] == job["id"]; });
    ASSERT_NE(item, listed.end());
    EXPECT_EQ((*item)["playlist"], place);
    EXPECT_EQ(std::prev(item->end()).key(), "playlist");
    EXPECT_NE((*item)["url"].get<std::string>().find(expected[i].id), std::string::npos) << to_json_text(*item);
  }

  const std::vector<Json> ends = finish(saved);
  std::set<std::string> names;
  for (std::size_t i = 0; i < ends.size(); ++i) {
    SCOPED_TRACE(expected[i].id);
    ASSERT_EQ(ends[i]["status"], "done") << to_json_text(ends[i]);
    // Named as any download of the video: after its own title, not the list's entry.
    const std::string name = std::string(expected[i].id) + " [" + expected[i].id + "].mp3";
    EXPECT_EQ(ends[i]["filename"], name);
    ASSERT_TRUE(fs::is_regular_file(server_->downloads() / name));
    const Json mp3 = probe_media(server_->downloads() / name);
    ASSERT_FALSE(mp3["streams"].empty());
    EXPECT_EQ(mp3["streams"][0]["codec_name"], "mp3");
    EXPECT_NEAR(std::stod(mp3["streams"][0]["bit_rate"].get<std::string>()), 128000, 8000);
    names.insert(name);
  }
  names.insert(alone["filename"]);
  std::set<std::string> in_history;
  for (const Json& entry : history_items(port())) {
    EXPECT_EQ(entry["mode"], "audio");
    EXPECT_EQ(entry["quality"], 128);
    EXPECT_FALSE(entry.contains("folder")) << to_json_text(entry);
    in_history.insert(entry["filename"]);
  }
  EXPECT_EQ(in_history, names);

  // Saved already in this mode and quality: skipped, and nothing is fetched.
  const std::size_t engine_runs = engine_work().size();
  const Json repeated = save(list, choice);
  EXPECT_EQ(repeated["jobIds"], Json::array());
  ASSERT_EQ(repeated["skipped"].size(), 3u) << to_json_text(repeated);
  std::set<std::string> skipped;
  for (const Json& video : repeated["skipped"]) {
    skipped.insert(video["id"]);
    EXPECT_FALSE(video["reason"].get<std::string>().empty());
  }
  EXPECT_EQ(skipped, (std::set<std::string>{"DashVideo01", "ProgVideo01", "ShortClip01"}));
  EXPECT_EQ(repeated["notQueued"], 0);
  EXPECT_EQ(engine_work().size(), engine_runs);

  const Json again = save(list, choice + R"(, "again": true)");
  ASSERT_EQ(again["jobIds"].size(), 3u) << to_json_text(again);
  EXPECT_EQ(again["skipped"], Json::array());
  for (const Json& end : finish(again)) EXPECT_EQ(end["status"], "done") << to_json_text(end);
  EXPECT_EQ(history_items(port()).size(), 3u);  // the same files: the same entries
}

// Into one folder named after the list, with the list's index ahead of each
// name: the title holds a separator, and what the engine would expand in a
// path or a name template, and must reach the disk as the folder's rules
// clean it. Each video is capped at the chosen height, and one that lacks it
// is saved at the best below.
TEST_P(PlaylistRealEngine, AListSavedIntoItsFolderKeepsItsTitleAndIndexes) {
  const std::string title = "AC/DC: 100% $HOME & more";
  const std::string list = media_.playlist_page(title, {"DashVideo01.mpd", "ProgVideo01.mp4", "WideClip001.mpd"});
  const Json saved =
      save(list, R"("mode": "video", "quality": 240, "ids": ["WideClip001", "DashVideo01"], "folder": true)");
  ASSERT_EQ(saved["jobIds"].size(), 2u) << to_json_text(saved);
  const std::vector<Json> ends = finish(saved);

  const fs::path folder = server_->downloads() / playlist_folder_name(title);
  const struct {
    std::string name;
    int height;
  } expected[] = {{"01 - DashVideo01 [DashVideo01].mp4", 240},  // 360 offered too: the cap holds
                  {"03 - WideClip001 [WideClip001].mp4", 134}};
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(expected[i].name);
    ASSERT_EQ(ends[i]["status"], "done") << to_json_text(ends[i]);
    ASSERT_TRUE(fs::is_regular_file(folder / expected[i].name));
    int height = 0;
    const Json probed = probe_media(folder / expected[i].name);
    for (const Json& stream : probed["streams"]) {
      if (stream["codec_type"] == "video") height = stream["height"];
    }
    EXPECT_EQ(height, expected[i].height) << to_json_text(probed);
  }
  // Nothing beside the folder, and each history entry finds its file.
  std::vector<fs::path> top;
  for (const auto& entry : fs::directory_iterator(server_->downloads())) top.push_back(entry.path().filename());
  EXPECT_EQ(top, std::vector<fs::path>{playlist_folder_name(title)});
  const Json history = history_items(port());
  EXPECT_EQ(history.size(), 2u);
  for (const Json& entry : history) {
    const fs::path where =
        entry.contains("folder") ? fs::path(entry["folder"].get<std::string>()) : server_->downloads();
    EXPECT_TRUE(fs::is_regular_file(where / entry["filename"].get<std::string>())) << to_json_text(entry);
  }
}

// A watch link with a list keeps meaning its video, with the list offered
// beside it; the list routes take it as the list. Mixes and links that name
// no list are refused before the engine is asked.
TEST_P(PlaylistRealEngine, AVideoWithItsListAndTheLinksThatAreNoList) {
  const std::string list =
      media_.playlist_page("Local list", {"DashVideo01.mpd", "ProgVideo01.mp4", "ShortClip01.mpd"});
  const std::string watch = "https://www.youtube.com/watch?v=ProgVideo01&list=" + list;
  const auto video = post(port(), "/api/inspect", R"({"url": ")" + watch + R"("})");
  ASSERT_EQ(video.status, 200) << video.body;
  const Json card = Json::parse(video.body);
  EXPECT_EQ(card["id"], "ProgVideo01");
  EXPECT_EQ(std::prev(card.end()).key(), "playlist");
  EXPECT_EQ(card["playlist"], (Json{{"id", list}, {"url", LIST_LINK + list}}));

  const auto listed = post(port(), "/api/playlist", R"({"url": ")" + watch + R"("})");
  ASSERT_EQ(listed.status, 200) << listed.body;
  EXPECT_EQ(Json::parse(listed.body)["id"], list);
  EXPECT_EQ(Json::parse(listed.body)["entries"].size(), 3u);
  const std::size_t engine_runs = engine_work().size();

  const struct {
    const char* route;
    std::string link;
    int status;
    std::string code;
  } refused[] = {
      // The refusal callers rely on, unchanged.
      {"/api/inspect", LIST_LINK + list, 400, "playlist"},
      {"/api/playlist", "https://www.youtube.com/playlist?list=RDProgVideo01", 400, "mix"},
      {"/api/playlist", "https://www.youtube.com/watch?v=ProgVideo01&list=RDProgVideo01", 400, "mix"},
      {"/api/playlist/download", "https://www.youtube.com/playlist?list=RDProgVideo01", 400, "mix"},
      {"/api/playlist", "https://www.youtube.com/watch?v=ProgVideo01", 400, "invalid-link"},
      {"/api/playlist", "https://www.youtube.com/@SomeChannel", 400, "invalid-link"},
  };
  for (const auto& test : refused) {
    SCOPED_TRACE(std::string(test.route) + " " + test.link);
    const bool saving = std::string(test.route) == "/api/playlist/download";
    const auto answer = post(
        port(), test.route, R"({"url": ")" + test.link + (saving ? R"(", "mode": "audio", "quality": 128})" : R"("})"));
    EXPECT_EQ(answer.status, test.status);
    const Json body = Json::parse(answer.body);
    EXPECT_EQ(body["code"], test.code) << answer.body;
    EXPECT_FALSE(body["error"].get<std::string>().empty());
    if (test.code == "playlist") {
      EXPECT_EQ(answer.body, R"({"error": "Paste a link to one video rather than a playlist.", "code": "playlist"})");
    }
  }
  EXPECT_EQ(engine_work().size(), engine_runs);
}

INSTANTIATE_TEST_SUITE_P(BothEngines, PlaylistRealEngine, ::testing::Values("debian", "current"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace quorvane::testing
