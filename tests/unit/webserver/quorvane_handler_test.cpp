#include "webserver/quorvane_handler.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <system_error>

#include "common/sentences.h"
#include "engine/error_wording.h"
#include "support/test_context.h"

namespace quorvane {
namespace {

const Json VIDEO_INFO{{"id", "abcdefghijk"}, {"title", "Ünïcödé 日本"}, {"channel", "Chan"}};

std::string post(const std::string& target, const std::string& content_length_header, const std::string& body) {
  return "POST " + target + " HTTP/1.0\r\nHost: localhost\r\nContent-Type: application/json\r\n" +
         content_length_header + "\r\n" + body;
}

std::string inspect(const std::string& content_length_header, const std::string& body) {
  return post("/api/inspect", content_length_header, body);
}

// A whole POST /api/inspect with the right length.
std::string inspect(const std::string& body) {
  return inspect("Content-Length: " + std::to_string(body.size()) + "\r\n", body);
}

TEST(ReadJson, ChecksLengthThenEncodingThenShapeBeforeTheRouteSeesTheBody) {
  const std::string link = R"({"url": "youtu.be/abcdefghijk"})";
  const std::string prefix = R"({"url": "youtu.be/abcdefghijk", "pad": ")";
  const std::string at_limit = prefix + std::string(65536 - prefix.size() - 2, 'x') + "\"}";
  ASSERT_EQ(at_limit.size(), 65536u);
  const std::string length = "Content-Length: " + std::to_string(link.size()) + "\r\n";
  const struct {
    std::string request;
    int status;
    std::string error;  // for 400 answers
  } cases[] = {
      {inspect(length, link), 200, ""},
      {inspect("Content-Length:  " + std::to_string(link.size() + 3) + " \r\n", link + "   "), 200, ""},
      {inspect("Content-Length: 65536\r\n", at_limit), 200, ""},
      {inspect(length, link + "garbage"), 200, ""},  // bytes past the declared length are ignored
      {inspect("Content-Length: 100\r\n", link), 400, "Invalid request."},  // ended early: not acted on
      {inspect("Content-Length: 65537\r\n", at_limit + " "), 400, "Invalid request size."},
      {inspect("Content-Length: 99999999999999999999999\r\n", "{}"), 400, "Invalid request size."},
      {inspect("", "{}"), 400, "Invalid request size."},
      {inspect("Content-Length: 0\r\n", "{}"), 400, "Invalid request size."},
      // Digits only: a sign is no part of a length.
      {inspect("Content-Length: +" + std::to_string(link.size()) + "\r\n", link), 400, "Invalid request."},
      {inspect("Content-Length: -1\r\n", "{}"), 400, "Invalid request."},
      {inspect("Content-Length: abc\r\n", "{}"), 400, "Invalid request."},
      {inspect("Content-Length: 1_0\r\n", "{}"), 400, "Invalid request."},
      {inspect("Content-Length: 2\r\n", "[]"), 400, "Invalid request."},
      {inspect("Content-Length: 4\r\n", "null"), 400, "Invalid request."},
      {inspect("Content-Length: 3\r\n", "\"x\""), 400, "Invalid request."},
      {inspect("Content-Length: 5\r\n", "\xEF\xBB\xBF{}"), 400, "Invalid request."},
      {inspect("Content-Length: 9\r\n", "{\"a\": \"\xff\"}"), 400, "Invalid request."},
      {inspect("Content-Length: 4\r\n", "{\"a\""), 400, "Invalid request."},
      {inspect("Content-Length: 2\r\n", "{}"), 400, "Paste a valid YouTube link."},  // the route's own check
  };
  testing::TestContext context;
  std::vector<std::string> looked_up;
  context.engine.on_look_up = [&](const std::string& url) {
    looked_up.push_back(url);
    return VIDEO_INFO;
  };
  int accepted = 0;
  for (const auto& test : cases) {
    SCOPED_TRACE(test.request.substr(0, 80));
    context.records.forget("abcdefghijk");  // each accepted request asks the engine
    const auto response = context.serve(test.request);
    EXPECT_EQ(response.status, test.status);
    EXPECT_EQ(response.header("Content-Type"), "application/json; charset=utf-8");
    if (test.status == 400) {
      const std::string code = test.error.starts_with("Invalid") ? "invalid-request" : "invalid-link";
      EXPECT_EQ(response.body, R"({"error": ")" + test.error + R"(", "code": ")" + code + R"("})");
    } else {
      ++accepted;
    }
  }
  EXPECT_EQ(looked_up, std::vector<std::string>(accepted, "https://www.youtube.com/watch?v=abcdefghijk"));
}

TEST(FailureMapping, RefusalsAre400EngineFailures502AndQuorvanesOwn500WithASentenceAndACode) {
  const struct {
    std::function<Json(const std::string&)> look_up;
    int status;
    std::string body;
  } cases[] = {
      {[](const std::string&) { return Json{{"_type", "playlist"}}; }, 400,
       R"({"error": "Paste a link to one video rather than a playlist.", "code": "playlist"})"},
      {[](const std::string&) -> Json { throw EngineError("ERROR: [youtube] x: Private video"); }, 502,
       R"({"error": "That video is private and cannot be downloaded without its owner's access.", "code": "unavailable", "signIn": true})"},
      {[](const std::string&) -> Json { throw EngineError("ERROR: [youtube] x: something new"); }, 502,
       R"({"error": "YouTube did not provide that video. Check the link, then try again.", "code": "no-download"})"},
      {[](const std::string&) -> Json { throw std::system_error(EACCES, std::generic_category()); }, 502,
       R"({"error": ")" + std::string(sentences::FOLDER_NOT_WRITABLE.text) + R"(", "code": "local-folder"})"},
      {[](const std::string&) -> Json { throw std::logic_error("a fault of Quorvane's own"); }, 500,
       R"({"error": "Quorvane ran into a problem of its own. Try again.", "code": "internal"})"},
      {[](const std::string&) -> Json { throw 42; }, 500,
       R"({"error": "Quorvane ran into a problem of its own. Try again.", "code": "internal"})"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.body);
    testing::TestContext context;
    context.engine.on_look_up = test.look_up;
    const auto response = context.serve(inspect(R"({"url": "youtu.be/abc"})"));
    EXPECT_EQ(response.status, test.status);
    EXPECT_EQ(response.body, test.body);
  }
}

TEST(SendJson, LengthCountsBytesAndTheFiveSecurityHeadersCloseTheBlock) {
  testing::TestContext context;
  context.engine.on_look_up = [](const std::string&) { return VIDEO_INFO; };
  const auto card = context.serve(inspect(R"({"url": "youtu.be/abc"})"));
  EXPECT_EQ(card.status_line, "HTTP/1.0 200 OK");
  EXPECT_NE(card.body.find(R"("title": "Ünïcödé 日本")"), std::string::npos);
  EXPECT_EQ(card.header("Content-Length"), std::to_string(card.body.size()));

  const std::string body = R"({"url": "youtu.be/abc", "mode": "audio", "quality": 128})";
  const auto started = context.serve(post("/api/download", "Content-Length: " + std::to_string(body.size()) + "\r\n", body));
  EXPECT_EQ(started.status_line, "HTTP/1.0 202 Accepted");
  ASSERT_GE(started.headers.size(), 5u);
  const std::vector<std::pair<std::string, std::string>> last_five(started.headers.end() - 5,
                                                                   started.headers.end());
  EXPECT_EQ(last_five[0], (std::pair<std::string, std::string>{"X-Content-Type-Options", "nosniff"}));
  EXPECT_EQ(last_five[4], (std::pair<std::string, std::string>{"Cache-Control", "no-store"}));
  const std::string job_id = parse_json_strict(started.body)["jobId"].get<std::string>();
  EXPECT_EQ(context.wait_for_end(job_id).status, JobStatus::Done);
}

}  // namespace
}  // namespace quorvane
