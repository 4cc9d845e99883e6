#include "api/playlist_routes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <set>

#include "api/job_view_json.h"
#include "api/routes.h"
#include "common/sentences.h"
#include "engine/error_wording.h"
#include "support/eventually.h"
#include "support/test_context.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using Method = Route::Method;

Response call(testing::TestContext& context, std::string_view target, Json body) {
  const Route* route = find_route(Method::Post, target);
  if (route == nullptr) return Response{0, Json()};
  return answer_guarded([&] { return route->answer(Request{target, target, std::move(body)}, context.services); });
}

Json fixture(const std::string& name) {
  std::ifstream in(std::string(QUORVANE_ENGINE_FIXTURES) + "/" + name + ".json");
  return Json::parse(in);
}

// A list of `count` videos "Listed00001"...
Json list_of(int count) {
  Json info{{"_type", "playlist"}, {"id", "PLlong"}, {"title", "Long"}, {"channel", "C"}, {"entries", Json::array()}};
  for (int i = 1; i <= count; ++i) {
    char id[12];
    std::snprintf(id, sizeof id, "Listed%05d", i);
    info["entries"].push_back(Json{{"_type", "url"}, {"id", id}, {"title", std::string("Video ") + id}});
  }
  return info;
}

// The engine answers list look-ups from the stand-in fixtures (or PLlong),
// counting them; downloads write the file the output template names.
struct ListContext : testing::TestContext {
  std::atomic<int> list_look_ups{0};
  ListContext() {
    engine.on_look_up = [this](const std::string& url) -> Json {
      if (url.find("list=PLlong") != std::string::npos) {
        ++list_look_ups;
        return list_of(150);
      }
      for (const char* name : {"PLstandInAll24", "PLstandInMixed"}) {
        if (url.find(std::string("list=") + name) != std::string::npos) {
          ++list_look_ups;
          return fixture(name);
        }
      }
      if (url.find("list=PLvideo") != std::string::npos) return Json{{"id", "abcdefghijk"}, {"title", "A video"}};
      if (url.find("list=PLprivate") != std::string::npos) {
        throw EngineError("ERROR: [youtube:tab] PLprivate: The playlist does not exist.");
      }
      return Json{{"id", "abcdefghijk"}, {"title", "A title"}, {"channel", "A channel"}};
    };
    engine.on_download = [](const std::string& url, const DownloadSettings& settings, const Engine::Hooks&) {
      const std::string id = url.substr(url.find("v=") + 2, 11);
      std::string name = settings.output_template;
      const auto put = [&](std::string_view field, const std::string& value) {
        name.replace(name.find(field), field.size(), value);
      };
      put("%(title).160B", "Title");
      put("%(id)s", id);
      put("%(ext)s", settings.mode == MediaMode::Audio ? "mp3" : "mp4");
      const fs::path file = fs::path(settings.finished_folder) / name;
      std::ofstream(file) << "media";
      return std::optional<EngineResult>(EngineResult{.id = id, .title = "Title", .file = file.string()});
    };
  }
  Response post(std::string_view target, Json body) { return call(*this, target, std::move(body)); }
  std::vector<JobRecord> wait_for_all(const Json& job_ids) {
    std::vector<JobRecord> ended;
    for (const Json& id : job_ids) ended.push_back(wait_for_end(id.get<std::string>()));
    return ended;
  }
};

constexpr const char* ALL24 = "https://www.youtube.com/playlist?list=PLstandInAll24";
constexpr const char* MIXED = "https://www.youtube.com/playlist?list=PLstandInMixed";

TEST(PlaylistRoute, AnswersTheListsCardInItsShape) {
  ListContext context;
  const Response answer = context.post("/api/playlist", Json{{"url", MIXED}});
  ASSERT_EQ(answer.status, 200) << answer.body.dump();
  std::vector<std::string> keys;
  for (const auto& [key, value] : answer.body.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "title", "channel", "count", "url", "entries"}));
  EXPECT_EQ(answer.body["count"], 10);
  EXPECT_EQ(answer.body["url"], MIXED);
  const Json& entries = answer.body["entries"];
  ASSERT_EQ(entries.size(), 8u);
  EXPECT_EQ(entries[0], (Json{{"id", "StandMix001"},
                              {"title", "First video"},
                              {"durationText", "1:01"},
                              {"thumbnail", "https://i.ytimg.com/vi/StandMix001/hqdefault.jpg"},
                              {"url", "https://www.youtube.com/watch?v=StandMix001"}}))
      << "an entry that can be saved carries no \"available\"";
  EXPECT_EQ(entries[1]["available"], false);
  EXPECT_EQ(entries[1]["reason"], "Private video");
  EXPECT_EQ(entries[1].size(), 7u);

  // The same list by a video in it: the kept card, its own link.
  const std::string beside = "https://www.youtube.com/watch?v=StandMix003&list=PLstandInMixed";
  const Response again = context.post("/api/playlist", Json{{"url", beside}});
  EXPECT_EQ(again.body["url"], beside);
  EXPECT_EQ(again.body["entries"], entries);
  EXPECT_EQ(context.list_look_ups, 1);
}

TEST(PlaylistRoute, RefusesWithASentenceAndCodeOfItsOwn) {
  ListContext context;
  const struct {
    Json url;
    int status;
    const char* code;
  } cases[] = {
      {"https://www.youtube.com/watch?v=abcdefghijk&list=RDabcdefghijk", 400, "mix"},
      {"https://www.youtube.com/watch?v=abcdefghijk", 400, "invalid-link"},
      {"https://www.youtube.com/@channel", 400, "invalid-link"},
      {"https://www.youtube.com/results?search_query=x", 400, "invalid-link"},
      {"https://example.com/playlist?list=PLx", 400, "invalid-link"},
      {7, 400, "invalid-link"},
      {"https://www.youtube.com/playlist?list=PLvideo", 400, "invalid-link"},  // the engine found no list
      {"https://www.youtube.com/playlist?list=PLprivate", 502, nullptr},
  };
  for (const char* target : {"/api/playlist", "/api/playlist/download"}) {
    for (const auto& test : cases) {
      SCOPED_TRACE(std::string(target) + " " + test.url.dump());
      const Response answer =
          context.post(target, Json{{"url", test.url}, {"mode", "audio"}, {"quality", 192}});
      EXPECT_EQ(answer.status, test.status);
      if (test.code != nullptr) {
        EXPECT_EQ(answer.body.value("code", ""), test.code);
      }
      EXPECT_TRUE(answer.body.value("error", "").ends_with('.'));
    }
  }
  EXPECT_EQ(context.post("/api/playlist", Json{{"url", "https://youtu.be/abcdefghijk?list=RDx1"}}).body["error"],
            sentences::MIX.text);
  EXPECT_TRUE(context.jobs.copy_jobs().empty());
}

TEST(PlaylistRoute, InspectKeepsItsRefusalAndOffersTheListBesideAVideo) {
  ListContext context;
  const Response list = context.post("/api/inspect", Json{{"url", ALL24}});
  EXPECT_EQ(list.status, 400);
  EXPECT_EQ(list.body, (Json{{"error", sentences::PLAYLIST.text}, {"code", "playlist"}}));

  const Response video = context.post("/api/inspect", Json{{"url", "https://www.youtube.com/watch?v=abcdefghijk&list=PLx1"}});
  ASSERT_EQ(video.status, 200);
  EXPECT_EQ(video.body["id"], "abcdefghijk") << "the video alone";
  EXPECT_EQ(video.body.items().begin().key(), "id");
  EXPECT_EQ((--video.body.end()).key(), "playlist") << "after the card's members";
  EXPECT_EQ(video.body["playlist"], (Json{{"id", "PLx1"}, {"url", "https://www.youtube.com/playlist?list=PLx1"}}));

  for (const char* link : {"https://www.youtube.com/watch?v=abcdefghijk&list=RDabcdefghijk",
                           "https://www.youtube.com/watch?v=abcdefghijk"}) {
    const Response alone = context.post("/api/inspect", Json{{"url", link}});
    ASSERT_EQ(alone.status, 200);
    EXPECT_FALSE(alone.body.contains("playlist")) << link;
  }
}

TEST(PlaylistDownload, QueuesOneJobPerVideoInTheListsOrder) {
  ListContext context;
  const Response started = context.post("/api/playlist/download", Json{{"url", MIXED}, {"mode", "video"}, {"quality", 720}});
  ASSERT_EQ(started.status, 202) << started.body.dump();
  EXPECT_EQ(started.body["notQueued"], 0);
  EXPECT_EQ(started.body["skipped"], (Json::array({
                                         Json{{"id", "StandMix002"}, {"reason", "Private video"}},
                                         Json{{"id", "StandMix003"}, {"reason", "Members only"}},
                                         Json{{"id", "StandMix004"}, {"reason", "Deleted video"}},
                                         Json{{"id", "StandMix005"}, {"reason", "Premium only"}},
                                         Json{{"id", "StandMix006"}, {"reason", "Private video"}},
                                     })));
  ASSERT_EQ(started.body["jobIds"].size(), 2u) << "StandMix001, listed twice, is one job";
  const std::vector<JobRecord> jobs = context.wait_for_all(started.body["jobIds"]);
  const struct {
    const char* id;
    int index;
  } expected[] = {{"StandMix001", 1}, {"StandMix007", 7}};
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    SCOPED_TRACE(expected[i].id);
    const JobRecord& job = jobs[i];
    EXPECT_EQ(job.status, JobStatus::Done);
    EXPECT_EQ(job.url, std::string("https://www.youtube.com/watch?v=") + expected[i].id);
    EXPECT_EQ(job.mode, MediaMode::Video);
    EXPECT_EQ(job.quality, 720) << "a cap for each video";
    EXPECT_EQ(job.channel, "Stand-in channel");
    ASSERT_TRUE(job.playlist);
    EXPECT_EQ(*job.playlist, (PlaylistPlace{"PLstandInMixed", "Stand-in: odd / entries?", expected[i].index}));
    EXPECT_EQ(job.filename, std::string("Title [") + expected[i].id + "].mp4") << "the ordinary name";
    // The job's views carry the list after their other members.
    for (const Json& view : {to_json(job), to_list_json(job)}) {
      EXPECT_EQ((--view.end()).key(), "playlist");
      EXPECT_EQ(view["playlist"], (Json{{"id", "PLstandInMixed"}, {"title", "Stand-in: odd / entries?"},
                                        {"index", expected[i].index}}));
    }
  }
  // The ordinary history entry, each.
  const auto history = context.history.read_history();
  ASSERT_EQ(history.size(), 2u);
  for (const HistoryItem& item : history) {
    const auto& entry = std::get<HistoryEntry>(item);
    EXPECT_FALSE(entry.folder);
    EXPECT_EQ(entry.quality, 720);
  }
  EXPECT_EQ(context.list_look_ups, 1) << "no look-up per video";
}

TEST(PlaylistDownload, ChosenVideosOnlyAndThoseSavedAlreadySkippedUnlessAskedAgain) {
  ListContext context;
  const Json some = Json::array({"StandIn0003", "StandIn0001", "NotListed01"});
  const auto save = [&](Json extra) {
    Json body{{"url", ALL24}, {"mode", "audio"}, {"quality", 192}};
    body.update(extra);
    const Response started = context.post("/api/playlist/download", body);
    EXPECT_EQ(started.status, 202) << started.body.dump();
    context.wait_for_all(started.body["jobIds"]);
    return started.body;
  };
  Json first = save({{"ids", some}});
  ASSERT_EQ(first["jobIds"].size(), 2u);
  EXPECT_EQ(first["skipped"], (Json::array({Json{{"id", "NotListed01"}, {"reason", "Not in this playlist"}}})));
  EXPECT_EQ(context.jobs.copy_job(first["jobIds"][0])->playlist->index, 1) << "the list's order, not the request's";

  const struct {
    const char* what;
    Json extra;
    std::size_t jobs;
    std::size_t skipped;
  } cases[] = {
      {"the rest", Json::object(), 22, 2},  // the two saved are skipped
      {"again", Json{{"again", true}}, 24, 0},
      {"another bitrate", Json{{"quality", 320}}, 24, 0},
      {"video", Json{{"mode", "video"}, {"quality", 192}}, 24, 0},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    const Json answer = save(test.extra);
    EXPECT_EQ(answer["jobIds"].size(), test.jobs);
    EXPECT_EQ(answer["skipped"].size(), test.skipped);
    for (const Json& skipped : answer["skipped"]) EXPECT_EQ(skipped["reason"], "Already saved");
  }
  const Json none = save({{"ids", Json::array()}});
  EXPECT_TRUE(none["jobIds"].empty());
}

TEST(PlaylistDownload, RefusesABodyItCannotRead) {
  ListContext context;
  const struct {
    Json body;
    const char* code;
  } cases[] = {
      {Json{{"url", ALL24}, {"mode", "film"}, {"quality", 192}}, "invalid-choice"},
      {Json{{"url", ALL24}, {"mode", "audio"}, {"quality", 100}}, "invalid-choice"},
      {Json{{"url", ALL24}, {"mode", "video"}}, "invalid-choice"},
      {Json{{"url", ALL24}, {"mode", "audio"}, {"quality", 192}, {"ids", "StandIn0001"}}, "invalid-request"},
      {Json{{"url", ALL24}, {"mode", "audio"}, {"quality", 192}, {"ids", Json::array({1})}}, "invalid-request"},
      {Json{{"url", ALL24}, {"mode", "audio"}, {"quality", 192}, {"ids", Json::array({std::string(65, 'x')})}},
       "invalid-request"},
      {Json{{"url", ALL24}, {"mode", "audio"}, {"quality", 192}, {"ids", Json(std::vector<std::string>(501, "x"))}},
       "invalid-request"},
      {Json{{"url", ALL24}, {"mode", "audio"}, {"quality", 192}, {"again", "yes"}}, "invalid-request"},
      {Json{{"url", ALL24}, {"mode", "audio"}, {"quality", 192}, {"folder", 1}}, "invalid-request"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.body.dump().substr(0, 200));
    const Response answer = context.post("/api/playlist/download", test.body);
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(answer.body.value("code", ""), test.code);
  }
  EXPECT_TRUE(context.jobs.copy_jobs().empty());
  EXPECT_EQ(context.list_look_ups, 0) << "refused before the engine is asked";
}

// Downloads that wait until released; released at the latest as the test
// ends, before its context waits for them.
struct Gate {
  std::mutex lock;
  std::condition_variable changed;
  bool open = false;
  int begun = 0;
  void release() {
    const std::lock_guard<std::mutex> hold(lock);
    open = true;
    changed.notify_all();
  }
  struct Releaser {
    Gate& gate;
    ~Releaser() { gate.release(); }
  };
};

TEST(PlaylistDownload, QueuesWhatFitsTheQueueAndTellsHowManyWait) {
  Gate gate;
  ListContext context;
  const Gate::Releaser released_at_end{gate};
  context.downloads.set_max_running(1);
  context.engine.on_download = [&](const std::string&, const DownloadSettings& settings, const Engine::Hooks&) {
    std::unique_lock<std::mutex> hold(gate.lock);
    ++gate.begun;
    gate.changed.notify_all();
    gate.changed.wait(hold, [&] { return gate.open; });
    return std::optional<EngineResult>(testing::write_fake_file(settings));
  };
  const auto release = [&] { gate.release(); };
  const Json body{{"url", "https://www.youtube.com/playlist?list=PLlong"}, {"mode", "audio"}, {"quality", 128}};
  const Response started = context.post("/api/playlist/download", body);
  ASSERT_EQ(started.status, 202);
  // One runs and MAX_WAITING_DOWNLOADS wait: the held engine keeps it so.
  EXPECT_EQ(started.body["jobIds"].size(), 1 + MAX_WAITING_DOWNLOADS);
  EXPECT_EQ(started.body["notQueued"], 150 - 1 - MAX_WAITING_DOWNLOADS);
  EXPECT_EQ(context.jobs.copy_job(started.body["jobIds"].back())->playlist->index, 101);

  // The page asks again with the rest: nothing fits until places free up.
  Json rest = body;
  rest["ids"] = Json::array();
  for (int i = 102; i <= 150; ++i) rest["ids"].push_back(list_of(150)["entries"][i - 1]["id"]);
  const Response full = context.post("/api/playlist/download", rest);
  ASSERT_EQ(full.status, 202);
  EXPECT_TRUE(full.body["jobIds"].empty());
  EXPECT_EQ(full.body["notQueued"], 49);
  {
    const std::lock_guard<std::mutex> hold(gate.lock);
    EXPECT_LE(gate.begun, 1) << "one place to run";
  }
  release();
  context.wait_for_all(started.body["jobIds"]);
  const Response later = context.post("/api/playlist/download", rest);
  EXPECT_EQ(later.body["jobIds"].size(), 49u);
  EXPECT_EQ(later.body["notQueued"], 0);
  context.wait_for_all(later.body["jobIds"]);
}

TEST(PlaylistDownload, TheListsFolderHoldsItsFilesWithTheirIndex) {
  ListContext context;
  const Response started = context.post(
      "/api/playlist/download",
      Json{{"url", MIXED}, {"mode", "audio"}, {"quality", 192}, {"folder", true}, {"ids", Json::array({"StandMix007"})}});
  ASSERT_EQ(started.status, 202) << started.body.dump();
  const JobRecord job = context.wait_for_all(started.body["jobIds"]).at(0);
  ASSERT_EQ(job.status, JobStatus::Done) << job.error.value_or("");
  // "/" and "?" in the title become the engine's look-alikes; 10 in the list: two digits.
  const fs::path folder = context.locations.DOWNLOAD_DIR / "Stand-in\uFF1A odd \u29F8 entries\uFF1F";
  EXPECT_TRUE(fs::exists(folder / "07 - Title [StandMix007].mp3"));
  EXPECT_EQ(job.filename, "07 - Title [StandMix007].mp3");
  const auto history = context.history.read_history();
  ASSERT_EQ(history.size(), 1u);
  const auto& entry = std::get<HistoryEntry>(history[0]);
  EXPECT_EQ(entry.filename, "07 - Title [StandMix007].mp3");
  EXPECT_EQ(entry.folder, folder.string()) << "the history finds the file in the list's folder";

  // Saved there, it counts as saved: the same choice skips it.
  const Response again = context.post(
      "/api/playlist/download",
      Json{{"url", MIXED}, {"mode", "audio"}, {"quality", 192}, {"ids", Json::array({"StandMix007"})}});
  EXPECT_EQ(again.body["skipped"], (Json::array({Json{{"id", "StandMix007"}, {"reason", "Already saved"}}})));
}

// The page retries a failed video of a list by the download route, with only
// its link, mode and quality (a page opened later knows nothing more): the
// server keeps the list's place, folder and number from the job it replaces.
TEST(PlaylistDownload, ARetryOfAListsVideoSavesInTheListsFolderUnderItsNumber) {
  ListContext context;
  std::atomic<int> tries{0};
  auto save = context.engine.on_download;
  context.engine.on_download = [&](const std::string& url, const DownloadSettings& settings, const Engine::Hooks& hooks) {
    if (tries++ == 0) throw EngineError("ERROR: unable to download video data: HTTP Error 403: Forbidden");
    return save(url, settings, hooks);
  };
  const Response started = context.post(
      "/api/playlist/download",
      Json{{"url", MIXED}, {"mode", "audio"}, {"quality", 192}, {"folder", true}, {"ids", Json::array({"StandMix007"})}});
  ASSERT_EQ(started.status, 202) << started.body.dump();
  const JobRecord failed = context.wait_for_all(started.body["jobIds"]).at(0);
  ASSERT_EQ(failed.status, JobStatus::Error);

  const Response retried = context.post(
      "/api/download", Json{{"url", failed.url}, {"mode", "audio"}, {"quality", 192}});
  ASSERT_EQ(retried.status, 202) << retried.body.dump();
  const JobRecord job = context.wait_for_end(retried.body["jobId"].get<std::string>());
  ASSERT_EQ(job.status, JobStatus::Done) << job.error.value_or("");
  const fs::path folder = context.locations.DOWNLOAD_DIR / "Stand-in\uFF1A odd \u29F8 entries\uFF1F";
  EXPECT_TRUE(fs::exists(folder / "07 - Title [StandMix007].mp3"));
  EXPECT_EQ(job.playlist, failed.playlist) << "the row stays in its list's group";
  EXPECT_EQ(to_list_json(job)["playlist"], (Json{{"id", "PLstandInMixed"}, {"title", failed.playlist->title}, {"index", 7}}));

  // A video alone, asked for again, is not put in any list.
  const Response alone = context.post(
      "/api/download", Json{{"url", "https://www.youtube.com/watch?v=abcdefghijk"}, {"mode", "audio"}, {"quality", 192}});
  ASSERT_EQ(alone.status, 202) << alone.body.dump();
  const JobRecord single = context.wait_for_end(alone.body["jobId"].get<std::string>());
  EXPECT_FALSE(single.playlist);
  EXPECT_TRUE(fs::exists(context.locations.DOWNLOAD_DIR / "Title [abcdefghijk].mp3"));
}

}  // namespace
}  // namespace quorvane
