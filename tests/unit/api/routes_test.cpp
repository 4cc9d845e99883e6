#include "api/routes.h"

#include "api/engine_update_json.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/json_text.h"
#include "common/sentences.h"
#include "engine/error_wording.h"
#include "history/history_entry.h"
#include "support/temp_folder.h"
#include "support/test_context.h"

namespace quorvane {
namespace {

using Method = Route::Method;

// A route run as the handler runs it, without a socket.
Response call(testing::TestContext& context, Method method, std::string_view target, Json body = Json()) {
  const Route* route = find_route(method, target);
  if (route == nullptr) return Response{0, Json()};
  return answer_guarded([&] { return route->answer(Request{target, target, std::move(body)}, context.services); });
}

const Json VIDEO_INFO{{"id", "abcdefghijk"},
                      {"title", "A title"},
                      {"channel", "A channel"},
                      {"thumbnail", "https://i.ytimg.com/vi/abcdefghijk/hq.jpg"}};

TEST(Routes, MatchInTableOrderAndLeaveFrontEndFilesToTheHandler) {
  const struct {
    Method method;
    std::string_view target;
    bool found;
  } cases[] = {
      {Method::Get, "/api/health", true},
      {Method::Get, "/api/jobs/abc", true},
      {Method::Get, "/api/anything", true},  // the API's own 404
      {Method::Get, "/index.html", false},
      {Method::Get, "/", false},
      {Method::Post, "/api/jobs/abc/cancel", true},
      {Method::Post, "/api/jobs//cancel", false},
      {Method::Post, "/api/jobs/cancel", false},
      {Method::Post, "/api/inspect/", false},
      {Method::Post, "/api/health", false},
      {Method::Post, "/api/open-file", true},
      {Method::Post, "/api/download-folder", true},
      {Method::Post, "/api/history/remove", true},
      {Method::Post, "/api/history/clear", true},
      {Method::Get, "/api/history/clear", true},  // the API's own 404
  };
  for (const auto& test : cases) {
    EXPECT_EQ(find_route(test.method, test.target) != nullptr, test.found) << test.target;
  }
}

TEST(Routes, EveryFailureAnswersWithItsSentenceAndCode) {
  testing::TestContext context;
  context.engine.on_look_up = [](const std::string& url) -> Json {
    if (url.find("PrivateVid1") != std::string::npos) throw EngineError("ERROR: [youtube] PrivateVid1: Private video");
    if (url.find("OfflineVid1") != std::string::npos) {
      throw EngineError("ERROR: Unable to download webpage: <urlopen error [Errno -3] Temporary failure in name resolution>");
    }
    if (url.find("LiveVideo01") != std::string::npos) return Json{{"id", "LiveVideo01"}, {"is_live", true}};
    return VIDEO_INFO;
  };
  const struct {
    Method method;
    std::string_view target;
    Json body;
    int status;
    std::string code;
    bool sign_in = false;  // a failure a sign-in may get past
  } cases[] = {
      {Method::Post, "/api/inspect", Json{{"url", "https://example.com/x"}}, 400, "invalid-link"},
      {Method::Post, "/api/inspect", Json{{"url", 7}}, 400, "invalid-link"},
      {Method::Post, "/api/inspect", Json{{"url", "https://youtube.com/playlist?list=PLx"}}, 400, "playlist"},
      {Method::Post, "/api/inspect", Json{{"url", "https://youtube.com/attribution_link?u=%2Fplaylist%3Flist%3DPLx"}},
       400, "playlist"},
      {Method::Post, "/api/inspect", Json{{"url", "https://www.youtube.com/watch/abcdefghijk"}}, 400, "invalid-link"},
      {Method::Post, "/api/inspect", Json{{"url", "https://www.youtube.com/attribution_link?a=x"}}, 400, "invalid-link"},
      {Method::Post, "/api/inspect", Json{{"url", "https://youtu.be/LiveVideo01"}}, 400, "live"},
      {Method::Post, "/api/inspect", Json{{"url", "https://youtu.be/PrivateVid1"}}, 502, "unavailable", true},
      {Method::Post, "/api/inspect", Json{{"url", "https://youtu.be/OfflineVid1"}}, 502, "network"},
      {Method::Post, "/api/download", Json{{"url", "https://youtu.be/abcdefghijk"}, {"mode", "film"}}, 400,
       "invalid-choice"},
      {Method::Post, "/api/download", Json{{"url", "https://youtu.be/abcdefghijk"}, {"mode", "video"}, {"quality", 99999}},
       400, "invalid-choice"},
      {Method::Post, "/api/reveal-file", Json{{"filename", "../history.json"}}, 400, "missing-file"},
      {Method::Post, "/api/open-file", Json{{"filename", "../history.json"}}, 400, "missing-file"},
      {Method::Post, "/api/download-folder", Json{{"folder", "Movies"}}, 400, "invalid-folder"},
      {Method::Post, "/api/download-folder", Json{{"folder", "/no/such/folder"}}, 400, "invalid-folder"},
      {Method::Post, "/api/history/remove", Json{{"filename", 5}}, 400, "invalid-request"},
      {Method::Post, "/api/jobs/nosuchjob/cancel", Json(), 404, "not-found"},
      {Method::Get, "/api/jobs/nosuchjob", Json(), 404, "not-found"},
      {Method::Get, "/api/nothing-here", Json(), 404, "not-found"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(std::string(test.target) + " " + to_json_text(test.body));
    const Response response = call(context, test.method, test.target, test.body);
    EXPECT_EQ(response.status, test.status);
    ASSERT_TRUE(response.body.is_object());
    EXPECT_EQ(response.body.value("code", ""), test.code);
    EXPECT_TRUE(response.body.value("error", "").ends_with('.'));
    if (test.sign_in) {
      EXPECT_EQ(response.body.value("signIn", false), true);
      EXPECT_EQ(response.body.size(), 3u) << "error, code and signIn, nothing else";
    } else {
      EXPECT_EQ(response.body.size(), 2u) << "error and code, nothing else";
    }
  }
}

// An installed copy has no start.command: its answers and jobs give its own
// advice, at the handler's boundary and the download's end alike.
TEST(Routes, AnInstalledCopyNeverPointsAtTheSourceFolder) {
  for (const bool packaged : {false, true}) {
    SCOPED_TRACE(packaged ? "installed" : "source folder");
    testing::TestContext context(packaged);
    ASSERT_EQ(context.locations.PACKAGED, packaged);
    context.engine.on_look_up = [](const std::string&) -> Json { throw FailureError(sentences::ENGINE_OUT_OF_DATE); };
    context.engine.on_download = [](const std::string&, const DownloadSettings&,
                                    const Engine::Hooks&) -> std::optional<EngineResult> {
      throw FailureError(sentences::FFMPEG_MISSING);
    };
    const auto post = [&](const std::string& target, const std::string& body) {
      return context.serve("POST " + target + " HTTP/1.0\r\nHost: localhost\r\nContent-Type: application/json\r\n"
                           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    };
    const auto looked_up = post("/api/inspect", R"({"url": "https://youtu.be/abcdefghijk"})");
    const std::string out_of_date = packaged ? sentences::as_packaged(sentences::ENGINE_OUT_OF_DATE.text)
                                             : std::string(sentences::ENGINE_OUT_OF_DATE.text);
    EXPECT_EQ(looked_up.body, R"({"error": ")" + out_of_date + R"(", "code": "engine-outdated"})");

    const auto started = post("/api/download", R"({"url": "https://youtu.be/abcdefghijk", "mode": "audio", "quality": 192})");
    ASSERT_EQ(started.status, 202) << started.body;
    const JobRecord job = context.wait_for_end(Json::parse(started.body)["jobId"].get<std::string>());
    ASSERT_EQ(job.status, JobStatus::Error);
    EXPECT_EQ(job.error, packaged ? sentences::as_packaged(sentences::FFMPEG_MISSING.text)
                                  : std::string(sentences::FFMPEG_MISSING.text));
    EXPECT_EQ(job.error->find("start.command") == std::string::npos, packaged) << *job.error;
    EXPECT_EQ(out_of_date.find("start.command") == std::string::npos, packaged) << out_of_date;
  }
}

// The page offers the browser's sign-in on the failures it may get past: a
// look-up's answer and a failed download's job say so, each after its code.
TEST(Routes, TheFailuresASignInMayGetPastSaySoInTheAnswerAndTheJob) {
  const std::string bot_check = "ERROR: [youtube] BotCheck001: Sign in to confirm you’re not a bot. This helps protect "
                                "our community. Learn more";
  const std::string age = "ERROR: [youtube] AgeLimited1: Sign in to confirm your age. This video may be inappropriate "
                          "for some users.";
  const std::string country = "ERROR: [youtube] NotHere0001: The uploader has not made this video available in your "
                              "country";
  const auto engine_text = [&](const std::string& url) {
    if (url.find("BotCheck001") != std::string::npos) return bot_check;
    if (url.find("AgeLimited1") != std::string::npos) return age;
    return country;
  };
  testing::TestContext context;
  context.engine.on_look_up = [&](const std::string& url) -> Json { throw EngineError(engine_text(url)); };
  context.engine.on_download = [&](const std::string& url, const DownloadSettings&,
                                   const Engine::Hooks&) -> std::optional<EngineResult> {
    throw EngineError(engine_text(url));
  };
  const Response looked_up = call(context, Method::Post, "/api/inspect", Json{{"url", "https://youtu.be/BotCheck001"}});
  EXPECT_EQ(looked_up.status, 502);
  EXPECT_EQ(to_json_text(looked_up.body),
            R"({"error": "YouTube asked Quorvane to sign in to confirm it is not a bot. Use your browser's sign-in, )"
            R"(then try again.", "code": "sign-in-check", "signIn": true})");
  const Response elsewhere = call(context, Method::Post, "/api/inspect", Json{{"url", "https://youtu.be/NotHere0001"}});
  EXPECT_EQ(to_json_text(elsewhere.body),
            R"({"error": "YouTube does not offer that video in your country.", "code": "restricted"})");

  const struct {
    std::string video_id;
    std::string tail;  // the job's JSON from its code on
    bool sign_in;
  } downloads[] = {
      {"AgeLimited1", R"("code": "restricted", "signIn": true})", true},
      {"NotHere0001", R"("code": "restricted"})", false},
  };
  for (const auto& test : downloads) {
    SCOPED_TRACE(test.video_id);
    const Response started = call(context, Method::Post, "/api/download",
                                  Json{{"url", "https://youtu.be/" + test.video_id}, {"mode", "audio"}, {"quality", 192}});
    ASSERT_EQ(started.status, 202);
    const std::string id = started.body["jobId"].get<std::string>();
    const JobRecord job = context.wait_for_end(id);
    ASSERT_EQ(job.status, JobStatus::Error);
    EXPECT_EQ(job.sign_in_may_help, test.sign_in);
    const std::string one = to_json_text(call(context, Method::Get, "/api/jobs/" + id).body);
    EXPECT_TRUE(one.ends_with(test.tail)) << one;
    const Response list = call(context, Method::Get, "/api/jobs");
    ASSERT_NE(list.text, nullptr);
    EXPECT_NE(list.text->find(test.tail.substr(0, test.tail.size() - 1) + ", \"url\": \"https://youtu.be/" +
                              test.video_id + "\""),
              std::string::npos)
        << *list.text;
  }
}

// With a browser's sign-in in use, the same failures name it as not enough,
// in the look-up's answer and in the download's job alike.
TEST(Routes, WithASignInInUseTheFailuresSayThatBrowsersWasNotEnough) {
  testing::TestContext context;
  context.services.settings.change([](Settings& settings) {
    settings.sign_in = SignInChoice{.browser = "firefox", .profile = "abcd.default-release"};
  });
  const std::string age = "ERROR: [youtube] AgeLimited1: Sign in to confirm your age. This video may be inappropriate "
                          "for some users.";
  context.engine.on_look_up = [&](const std::string&) -> Json { throw EngineError(age); };
  context.engine.on_download = [&](const std::string&, const DownloadSettings&,
                                   const Engine::Hooks&) -> std::optional<EngineResult> { throw EngineError(age); };
  const Response looked_up = call(context, Method::Post, "/api/inspect", Json{{"url", "https://youtu.be/AgeLimited1"}});
  EXPECT_EQ(looked_up.status, 502);
  const std::string answer = to_json_text(looked_up.body);
  EXPECT_NE(answer.find("and Firefox's sign-in was not enough"), std::string::npos) << answer;
  EXPECT_TRUE(answer.ends_with(R"("code": "restricted", "signIn": true})")) << answer;

  const Response started = call(context, Method::Post, "/api/download",
                                Json{{"url", "https://youtu.be/AgeLimited1"}, {"mode", "audio"}, {"quality", 192}});
  ASSERT_EQ(started.status, 202);
  const JobRecord job = context.wait_for_end(started.body["jobId"].get<std::string>());
  ASSERT_TRUE(job.error.has_value());
  EXPECT_NE(job.error->find("and Firefox's sign-in was not enough"), std::string::npos) << *job.error;
  EXPECT_TRUE(job.sign_in_may_help);
}

TEST(Routes, AGetRouteThatThrowsAnswers500WithTheJsonErrorBody) {
  testing::TestContext context;
  context.engine.on_profile = []() -> EngineProfile { throw std::runtime_error("the profile broke"); };
  const Response direct = call(context, Method::Get, "/api/engine");
  EXPECT_EQ(direct.status, 500);
  EXPECT_EQ(direct.body.value("code", ""), "internal");

  const auto answer = context.serve("GET /api/engine HTTP/1.0\r\nHost: localhost\r\n\r\n");
  EXPECT_EQ(answer.status, 500);
  EXPECT_EQ(answer.header("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(answer.body,
            R"({"error": "Quorvane ran into a problem of its own. Try again.", "code": "internal"})");
}

// Before any check, and with checks not started at all, the update's state is
// null; asking for one is accepted, and starts nothing here.
TEST(Routes, TheEngineStatusEndsWithItsUpdateWhichCanBeAskedFor) {
  testing::TestContext context;
  context.engine.on_profile = [] {
    EngineProfile profile;
    profile.version = "2026.08.19";
    return profile;
  };
  const auto status = context.serve("GET /api/engine HTTP/1.0\r\nHost: localhost\r\n\r\n");
  EXPECT_EQ(status.status, 200);
  // After every member it had before.
  const std::size_t update = status.body.find(R"(, "update": {"state": null, "version": null, "error": null}})");
  EXPECT_NE(update, std::string::npos) << status.body;
  EXPECT_LT(status.body.find(R"("platform": )"), update);

  const Response asked = call(context, Method::Post, "/api/engine/update");
  EXPECT_EQ(asked.status, 202);
  EXPECT_EQ(asked.body, (Json{{"update", {{"state", nullptr}, {"version", nullptr}, {"error", nullptr}}}}));
}

TEST(Routes, TheUpdatesStatesAreNamedAndEmptyTextsAreNull) {
  using S = EngineUpdateStatus::State;
  const struct {
    EngineUpdateStatus status;
    const char* json;
  } cases[] = {
      {{}, R"({"state": null, "version": null, "error": null})"},
      {{.state = S::Checking}, R"({"state": "checking", "version": null, "error": null})"},
      {{.state = S::Fetching, .version = "2026.09.01"}, R"({"state": "fetching", "version": "2026.09.01", "error": null})"},
      {{.state = S::Done}, R"({"state": "done", "version": null, "error": null})"},
      {{.state = S::Done, .version = "2026.09.01"}, R"({"state": "done", "version": "2026.09.01", "error": null})"},
      {{.state = S::Failed, .error = "Quorvane could not reach the engine's release channel; keeping the installed engine."},
       R"({"state": "failed", "version": null, "error": "Quorvane could not reach the engine's release channel; keeping the installed engine."})"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.json);
    EXPECT_EQ(to_json_text(to_json(test.status)), test.json);
  }
}

TEST(Routes, ADownloadOfALookedUpVideoIsSavedWithItsCardsFacts) {
  testing::TestContext context;
  context.engine.on_look_up = [](const std::string&) { return VIDEO_INFO; };
  const Response card = call(context, Method::Post, "/api/inspect", Json{{"url", "youtu.be/abcdefghijk"}});
  ASSERT_EQ(card.status, 200);
  EXPECT_EQ(card.body["url"], "https://youtu.be/abcdefghijk");
  EXPECT_EQ(card.body["id"], "abcdefghijk");

  // What the page posts: the card's link and the choice, nothing it read from the card.
  const Response started = call(context, Method::Post, "/api/download",
                                Json{{"url", card.body["url"]}, {"mode", "video"}, {"quality", 720}});
  ASSERT_EQ(started.status, 202);
  const JobRecord job = context.wait_for_end(started.body["jobId"].get<std::string>());
  ASSERT_EQ(job.status, JobStatus::Done);
  EXPECT_EQ(job.title, "A title");
  const Json history = to_json(context.history.read_history());
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0]["title"], "A title");
  EXPECT_EQ(history[0]["channel"], "A channel");
  EXPECT_EQ(history[0]["thumbnail"], "https://i.ytimg.com/vi/abcdefghijk/hq.jpg");
  EXPECT_EQ(history[0]["url"], "https://youtu.be/abcdefghijk");
}

TEST(Routes, ADownloadOfAnUnknownVideoUsesTheCallersMetadata) {
  testing::TestContext context;
  const Response started = call(context, Method::Post, "/api/download",
                                Json{{"url", "https://youtu.be/FakeVideo01"},
                                     {"mode", "audio"},
                                     {"quality", 192},
                                     {"metadata", {{"title", "Given"}, {"channel", "Someone"}, {"thumbnail", ""}}}});
  ASSERT_EQ(started.status, 202);
  ASSERT_EQ(context.wait_for_end(started.body["jobId"].get<std::string>()).status, JobStatus::Done);
  const Json history = to_json(context.history.read_history());
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0]["title"], "Given");
  EXPECT_EQ(history[0]["channel"], "Someone");
}

// Retry and "Download again" post only the link and the choice: the server
// titles them from the job they replace, else the history's entry of that
// link, mode and quality, else the kept card; the caller's metadata last.
TEST(Routes, ADownloadAgainIsTitledFromWhatTheServerKnows) {
  const struct {
    const char* name;
    bool failed_job, history, card;
    std::string title;
  } cases[] = {
      {"a cancelled job of it", true, true, true, "From the job"},
      {"a saved one", false, true, true, "From the history"},
      {"its card", false, false, true, "From the card"},
      {"nothing", false, false, false, "From the page"},
  };
  const std::string link = "https://youtu.be/FakeVideo01";
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    testing::TestContext context;
    if (test.card) {
      context.records.keep("FakeVideo01", Json{{"id", "FakeVideo01"}},
                           VideoCard{.id = "FakeVideo01", .title = "From the card", .channel = "C"});
    }
    if (test.history) {
      // The same link and mode, another quality first: it does not count.
      for (const long long quality : {192, 128}) {
        context.history.save_history(HistoryEntry{.title = quality == 128 ? "From the history" : "Another quality",
                                                  .channel = "H",
                                                  .filename = "x " + std::to_string(quality) + ".mp3",
                                                  .mode = MediaMode::Audio,
                                                  .quality = quality,
                                                  .url = "https://www.youtube.com/watch?v=FakeVideo01"});
      }
    }
    if (test.failed_job) {
      context.jobs.enter_job(JobRecord{.id = "old", .status = JobStatus::Cancelled, .url = link,
                                       .mode = MediaMode::Audio, .quality = 128, .title = "From the job",
                                       .channel = "J", .video_id = "FakeVideo01"});
    }
    const Response started = call(context, Method::Post, "/api/download",
                                  Json{{"url", link}, {"mode", "audio"}, {"quality", 128},
                                       {"metadata", {{"title", "From the page"}}}});
    ASSERT_EQ(started.status, 202);
    const JobRecord job = context.wait_for_end(started.body["jobId"].get<std::string>());
    EXPECT_EQ(job.status, JobStatus::Done);
    EXPECT_EQ(job.title, test.title);
    EXPECT_FALSE(context.jobs.copy_job("old")) << "the job it replaces stays";
  }
}

TEST(Routes, TheSameVideoAgainIsAnsweredFromItsCardAndReadiesAnEngineOnlyAfterASuccess) {
  testing::TestContext context;
  int look_ups = 0;
  context.engine.on_look_up = [&](const std::string& url) -> Json {
    ++look_ups;
    if (url.find("Private") != std::string::npos) throw EngineError("ERROR: Private video");
    return url.find("SomeOther01") != std::string::npos ? Json{{"id", "Different01"}} : VIDEO_INFO;
  };
  const Json first = call(context, Method::Post, "/api/inspect", Json{{"url", "https://youtu.be/abcdefghijk"}}).body;
  // The same video by other forms of link (a shared one too), and the same link again.
  EXPECT_EQ(call(context, Method::Post, "/api/inspect",
                 Json{{"url", "https://www.youtube.com/watch?v=abcdefghijk&t=5"}}).body, first);
  EXPECT_EQ(call(context, Method::Post, "/api/inspect", Json{{"url", "https://youtu.be/abcdefghijk"}}).body, first);
  EXPECT_EQ(call(context, Method::Post, "/api/inspect",
                 Json{{"url", "https://www.youtube.com/attribution_link?a=x&u=%2Fwatch%3Fv%3Dabcdefghijk"}}).body,
            first);
  EXPECT_EQ(look_ups, 1);
  EXPECT_EQ(context.engine.prepared, 4);
  call(context, Method::Post, "/api/inspect", Json{{"url", "https://youtu.be/PrivateVid1"}});
  EXPECT_EQ(context.engine.prepared, 4) << "no engine readied for a look-up that failed";
  // A record of another video than the link names answers nothing later.
  call(context, Method::Post, "/api/inspect", Json{{"url", "https://youtu.be/SomeOther01"}});
  call(context, Method::Post, "/api/inspect", Json{{"url", "https://youtu.be/SomeOther01"}});
  EXPECT_EQ(look_ups, 4);
}

TEST(Routes, OpenFolderWithoutADesktopOpenerSaysSoAboutThisComputer) {
  testing::TestContext context;
  const TempFolder no_programs;
  const char* path = std::getenv("PATH");
  const std::string saved = path ? path : "";
  ::setenv("PATH", no_programs.path().c_str(), 1);
  const Response response = call(context, Method::Post, "/api/open-folder");
  ::setenv("PATH", saved.c_str(), 1);
  EXPECT_EQ(response.status, 502);
  EXPECT_EQ(response.body.value("code", ""), "local");
  EXPECT_EQ(response.body.value("error", ""),
            sentences::NO_FILE_MANAGER.text);
}

}  // namespace
}  // namespace quorvane
