// POST /api/inspect on the real binary, with the engine stand-in first on PATH.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "common/json_text.h"
#include "support/local_media.h"
#include "support/raw_http.h"
#include "support/server_process.h"
#include "support/temp_folder.h"

namespace quorvane::testing {
namespace {

struct InspectServer {
  TempFolder home;
  RunningServer server{home.path(), {}, {{"QUORVANE_ENGINE_LOG", (home.path() / "engine.log").string()}}};
};

InspectServer& shared() {
  static auto* instance = new InspectServer();
  return *instance;
}

HttpResponse inspect(const std::string& body) {
  return send_raw(shared().server.port(),
                  "POST /api/inspect HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: http://127.0.0.1:" +
                      std::to_string(shared().server.port()) + "\r\n"
                  "Content-Type: application/json\r\nContent-Length: " +
                      std::to_string(body.size()) + "\r\n\r\n" + body);
}

TEST(InspectRoute, AnswersTheVideosCard) {
  const auto response = inspect(R"({"url": "Watch https://youtu.be/dQw4w9WgXcQ?t=1)."})");
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body.rfind(R"({"id": "dQw4w9WgXcQ", "title": "Café Ünïcode)", 0), 0u) << response.body;
  EXPECT_NE(response.body.find(R"("videoQualities": [{"value": 1080, "label": "1080p", "detail": "Full HD", "size": 83433000, "playsEverywhere": true})"),
            std::string::npos);

  // The engine got an argument list that ends with "--" and the cleaned link.
  std::ifstream log(shared().home.path() / "engine.log");
  std::string line, last;
  while (std::getline(log, line)) last = line;
  EXPECT_NE(last.find(R"("--ignore-config")"), std::string::npos) << last;
  EXPECT_NE(last.find(R"("--", "https://www.youtube.com/watch?v=dQw4w9WgXcQ"])"), std::string::npos) << last;
}

TEST(InspectRoute, MapsRefusalsTo400AndEngineFailuresTo502) {
  const struct {
    std::string body;
    int status;
    std::string error;
    bool sign_in = false;  // a failure a sign-in may get past
  } cases[] = {
      {R"({"url": "https://example.com/x"})", 400, "Quorvane currently accepts YouTube and youtu.be links only."},
      {R"({"link": "https://youtu.be/dQw4w9WgXcQ"})", 400, "Paste a valid YouTube link."},
      {R"({"url": 5})", 400, "Paste a valid YouTube link."},
      {R"([])", 400, "Invalid request."},
      {R"({"url": "https://youtu.be/PlaylistLst"})", 400, "Paste a link to one video rather than a playlist."},
      {R"({"url": "https://youtu.be/NullRecord1"})", 400, "Paste a link to one video rather than a playlist."},
      {R"({"url": "https://youtu.be/LiveNow0001"})", 400, "Live and upcoming streams are not supported yet."},
      {R"({"url": "https://youtu.be/PrivateVid1"})", 502,
       "That video is private and cannot be downloaded without its owner's access.", true},
      {R"({"url": "https://youtu.be/Colored0001"})", 502,
       "That video is private and cannot be downloaded without its owner's access.", true},
      {R"({"url": "https://youtu.be/Unavailabl1"})", 502, "That video is unavailable in this location or has been removed."},
      {R"({"url": "https://youtu.be/BotCheck001"})", 502,
       "YouTube asked Quorvane to sign in to confirm it is not a bot. Use your browser's sign-in, then try again.", true},
      {R"({"url": "https://youtu.be/Copyright01"})", 502, "YouTube has restricted that video, so Quorvane cannot save it."},
      {R"({"url": "https://youtu.be/CrashEngine"})", 502,
       "YouTube did not provide that video. Check the link, then try again."},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.body);
    const auto response = inspect(test.body);
    EXPECT_EQ(response.status, test.status);
    const Json answer = Json::parse(response.body);
    EXPECT_EQ(answer["error"], test.error);
    EXPECT_TRUE(answer.contains("code"));
    EXPECT_EQ(answer.value("signIn", false), test.sign_in);
    EXPECT_EQ(answer.size(), test.sign_in ? 3u : 2u);
  }
}

TEST(InspectRoute, RunsTheRealEngineOnLocalMedia) {
  const LocalMedia media;
  const TempFolder home;
  RunningServer server(home.path(), {}, {{"QUORVANE_TEST_MEDIA_URL", media.url_template()}});
  const std::string body = R"({"url": "https://www.youtube.com/watch?v=DashVideo01"})";
  const auto response = post(server.port(), "/api/inspect", body);
  EXPECT_EQ(response.status, 200) << response.body;
  EXPECT_EQ(response.body.rfind(R"({"id": "DashVideo01", "title": "DashVideo01", "channel": "YouTube", )", 0), 0u)
      << response.body;
  EXPECT_NE(response.body.find(R"("webpageUrl": ")" + media.url("DashVideo01.mpd") + "\""), std::string::npos);
}

}  // namespace
}  // namespace quorvane::testing
