// The download request's body, read once at the seam: its refusals in order,
// and the metadata a caller may send.
#include "api/download_request_json.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "common/failure.h"
#include "support/test_context.h"

namespace quorvane {
namespace {

TEST(DownloadRequest, CleansMetadata) {
  const std::string long_title = std::string(499, 'a') + "éé";
  const DownloadMetadata cleaned = clean_metadata(
      Json{{"title", long_title}, {"id", 12345}, {"channel", nullptr}, {"extra", "dropped"}});
  EXPECT_EQ(cleaned.title, std::string(499, 'a') + "é");  // 500 code points
  EXPECT_EQ(cleaned.id, "12345");
  EXPECT_EQ(cleaned.channel, "");
  EXPECT_EQ(cleaned.thumbnail, "");
  const DownloadMetadata from_array = clean_metadata(Json::array({"x"}));
  EXPECT_EQ(from_array.title, "");
}

TEST(DownloadRequest, RefusesInTheOrderOfTheChecksAndLeavesNoTrace) {
  const std::string good = "https://youtu.be/DashVideo01";
  const struct {
    Json body;
    std::string refusal;
  } cases[] = {
      {Json{{"url", "https://example.com"}, {"mode", "VIDEO"}, {"quality", "x"}},
       "Quorvane currently accepts YouTube and youtu.be links only."},
      {Json{{"mode", "video"}, {"quality", 720}}, "Paste a valid YouTube link."},
      // Lists are refused with the link, before anything else.
      {Json{{"url", "https://www.youtube.com/playlist?list=PLx"}, {"mode", "video"}, {"quality", "x"}},
       "Paste a link to one video rather than a playlist."},
      {Json{{"url", "youtube.com/@SomeChannel/videos"}, {"mode", "audio"}, {"quality", 192}},
       "Paste a link to one video rather than a playlist."},
      {Json{{"url", "https://www.youtube.com/attribution_link?a=x&u=%2Fplaylist%3Flist%3DPLx"}, {"mode", "video"},
            {"quality", 720}},
       "Paste a link to one video rather than a playlist."},
      // So are links under which the engine finds no video.
      {Json{{"url", "https://www.youtube.com/watch/DashVideo01"}, {"mode", "Video"}, {"quality", "x"}},
       "Paste a valid YouTube link."},
      {Json{{"url", "https://www.youtube.com/attribution_link?a=x"}, {"mode", "video"}, {"quality", 720}},
       "Paste a valid YouTube link."},
      {Json{{"url", good}, {"mode", "Video"}, {"quality", "x"}}, "Choose video or audio before downloading."},
      {Json{{"url", good}, {"mode", " audio"}, {"quality", 192}}, "Choose video or audio before downloading."},
      {Json{{"url", good}, {"mode", Json::array({"video"})}, {"quality", 720}}, "Choose video or audio before downloading."},
      {Json{{"url", good}, {"quality", 720}}, "Choose video or audio before downloading."},
      {Json{{"url", good}, {"mode", "video"}, {"quality", "1080p"}}, "Choose a valid download quality."},
      {Json{{"url", good}, {"mode", "video"}}, "Choose a valid download quality."},
      {Json{{"url", good}, {"mode", "video"}, {"quality", false}}, "Choose one of the available video qualities."},
      {Json{{"url", good}, {"mode", "video"}, {"quality", 1e30}}, "Choose one of the available video qualities."},
      {Json{{"url", good}, {"mode", "video"}, {"quality", 0}}, "Choose one of the available video qualities."},
      {Json{{"url", good}, {"mode", "video"}, {"quality", 8641}}, "Choose one of the available video qualities."},
      {Json{{"url", good}, {"mode", "audio"}, {"quality", 191}}, "Choose one of the available audio qualities."},
      {Json{{"url", good}, {"mode", "audio"}, {"quality", 1080}}, "Choose one of the available audio qualities."},
  };
  testing::TestContext context;
  for (const auto& test : cases) {
    SCOPED_TRACE(to_json_text(test.body));
    std::string_view code;
    try {
      parse_download_request(test.body);
      ADD_FAILURE() << "accepted";
      continue;
    } catch (const FailureError& refusal) {
      EXPECT_EQ(refusal.what(), test.refusal);
      code = failure_code(refusal.kind());
    }
    const std::string text = to_json_text(test.body);
    const auto response = context.serve("POST /api/download HTTP/1.0\r\nHost: localhost\r\n"
                                        "Content-Type: application/json\r\nContent-Length: " +
                                        std::to_string(text.size()) + "\r\n\r\n" + text);
    EXPECT_EQ(response.status, 400);
    EXPECT_EQ(response.body, to_json_text(Json{{"error", test.refusal}, {"code", code}}));
  }
  EXPECT_EQ(context.jobs.size(), 0u);
}

// The job and the history show the link as pasted; the engine gets the
// plain watch link of the video it names.
TEST(DownloadRequest, KeepsTheLinkAsPastedAndHandsTheEngineTheWatchLink) {
  const struct {
    std::string url;
    std::string link;
    std::string video_id;
    std::string engine_link;
  } cases[] = {
      {" see https://youtu.be/DashVideo01?t=3).", "https://youtu.be/DashVideo01?t=3", "DashVideo01",
       "https://www.youtube.com/watch?v=DashVideo01"},
      {"https://www.youtube.com/attribution_link?a=x&u=%2Fwatch%3Fv%3DDashVideo01%26feature%3Dshare",
       "https://www.youtube.com/attribution_link?a=x&u=%2Fwatch%3Fv%3DDashVideo01%26feature%3Dshare", "DashVideo01",
       "https://www.youtube.com/watch?v=DashVideo01"},
      {"https://www.youtube.com/watch?v=DashVideo01&list=PLx", "https://www.youtube.com/watch?v=DashVideo01&list=PLx",
       "DashVideo01", "https://www.youtube.com/watch?v=DashVideo01"},
      {"https://www.youtube.com/clip/UgkxAbCdEfGh", "https://www.youtube.com/clip/UgkxAbCdEfGh", "",
       "https://www.youtube.com/clip/UgkxAbCdEfGh"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.url);
    const DownloadRequest request = parse_download_request(Json{{"url", test.url}, {"mode", "audio"}, {"quality", 128}});
    EXPECT_EQ(request.link, test.link);
    EXPECT_EQ(request.video_id, test.video_id);
    EXPECT_EQ(request.engine_link(), test.engine_link);
  }
}

}  // namespace
}  // namespace quorvane
