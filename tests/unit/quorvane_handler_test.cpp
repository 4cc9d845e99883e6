#include "webserver/quorvane_handler.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "media/validation_error.h"
#include "support/handler_harness.h"

namespace quorvane {
namespace {

// A handler whose one POST route is given by the test, so that read_json and
// the failure mapping run exactly as real routes run them.
class RouteUnderTest : public QuorvaneHandler {
 public:
  explicit RouteUnderTest(void (*route)(QuorvaneHandler&)) : route_(route) {}

 protected:
  void do_POST() override {
    if (!local_request_only()) return send_error(403);
    run_post_route(route_);
  }

 private:
  void (*route_)(QuorvaneHandler&);
};

void echo_body(QuorvaneHandler& handler) { handler.send_json(handler.read_json()); }

testing::HttpResponse serve(void (*route)(QuorvaneHandler&), const std::string& request) {
  RouteUnderTest handler(route);
  return testing::serve_request(handler, request);
}

std::string post(const std::string& content_length_header, const std::string& body) {
  return "POST /x HTTP/1.0\r\nHost: localhost\r\n" + content_length_header + "\r\n" + body;
}

TEST(ReadJson, ChecksLengthThenEncodingThenShape) {
  const std::string at_limit = "{\"a\": \"" + std::string(65536 - 9, 'x') + "\"}";
  ASSERT_EQ(at_limit.size(), 65536u);
  const struct {
    std::string request;
    int status;
    std::string body;
  } cases[] = {
      {post("Content-Length: 8\r\n", R"({"a": 1})"), 200, R"({"a": 1})"},
      {post("Content-Length:  12 \r\n", R"({"a": "é"}   )"), 200, R"({"a": "é"})"},
      {post("Content-Length: +8\r\n", R"({"a": 1})"), 200, R"({"a": 1})"},
      {post("Content-Length: 65536\r\n", at_limit), 200, at_limit},
      // Bytes past the declared length are ignored.
      {post("Content-Length: 8\r\n", R"({"a": 1}garbage)"), 200, R"({"a": 1})"},
      {post("Content-Length: 65537\r\n", at_limit + " "), 400, R"({"error": "Invalid request size."})"},
      {post("Content-Length: 99999999999999999999999\r\n", "{}"), 400, R"({"error": "Invalid request size."})"},
      {post("", "{}"), 400, R"({"error": "Invalid request size."})"},
      {post("Content-Length: 0\r\n", "{}"), 400, R"({"error": "Invalid request size."})"},
      {post("Content-Length: -1\r\n", "{}"), 400, R"({"error": "Invalid request size."})"},
      {post("Content-Length: abc\r\n", "{}"), 400, R"({"error": "Invalid request."})"},
      {post("Content-Length: 1_0\r\n", "{}"), 400, R"({"error": "Invalid request."})"},
      {post("Content-Length: 2\r\n", "[]"), 400, R"({"error": "Invalid request."})"},
      {post("Content-Length: 4\r\n", "null"), 400, R"({"error": "Invalid request."})"},
      {post("Content-Length: 3\r\n", "\"x\""), 400, R"({"error": "Invalid request."})"},
      {post("Content-Length: 5\r\n", "\xEF\xBB\xBF{}"), 400, R"({"error": "Invalid request."})"},
      {post("Content-Length: 9\r\n", "{\"a\": \"\xff\"}"), 400, R"({"error": "Invalid request."})"},
      {post("Content-Length: 4\r\n", "{\"a\""), 400, R"({"error": "Invalid request."})"},
      // The client ends the body early: what arrived is used.
      {post("Content-Length: 100\r\n", R"({"a": 1})"), 200, R"({"a": 1})"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.request.substr(0, 80));
    const auto response = serve(echo_body, test.request);
    EXPECT_EQ(response.status, test.status);
    EXPECT_EQ(response.body, test.body);
    EXPECT_EQ(response.header("Content-Type"), "application/json; charset=utf-8");
  }
}

TEST(FailureMapping, ValidationErrorsAre400AndOtherFailures502WithAFriendlySentence) {
  const struct {
    void (*route)(QuorvaneHandler&);
    int status;
    std::string body;
  } cases[] = {
      {[](QuorvaneHandler&) { throw ValidationError("Quorvane currently accepts YouTube links."); },
       400, R"({"error": "Quorvane currently accepts YouTube links."})"},
      {[](QuorvaneHandler&) { throw std::runtime_error("ERROR: [youtube] x: Private video"); }, 502,
       R"({"error": "That video is private and cannot be downloaded without its owner's access."})"},
      {[](QuorvaneHandler&) { throw 42; }, 502,
       R"({"error": "YouTube did not provide a downloadable file for that selection. Try another quality or link."})"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.body);
    const auto response = serve(test.route, post("Content-Length: 2\r\n", "{}"));
    EXPECT_EQ(response.status, test.status);
    EXPECT_EQ(response.body, test.body);
  }
}

TEST(SendJson, LengthCountsBytesAndTheFiveSecurityHeadersCloseTheBlock) {
  const auto response = serve(
      [](QuorvaneHandler& handler) { handler.send_json(Json{{"title", "Ünïcödé 日本"}}, 202); },
      post("Content-Length: 2\r\n", "{}"));
  EXPECT_EQ(response.status_line, "HTTP/1.0 202 Accepted");
  EXPECT_EQ(response.body, R"({"title": "Ünïcödé 日本"})");
  EXPECT_EQ(response.header("Content-Length"), std::to_string(response.body.size()));
  ASSERT_GE(response.headers.size(), 5u);
  const std::vector<std::pair<std::string, std::string>> last_five(response.headers.end() - 5,
                                                                   response.headers.end());
  EXPECT_EQ(last_five[0], (std::pair<std::string, std::string>{"X-Content-Type-Options", "nosniff"}));
  EXPECT_EQ(last_five[4], (std::pair<std::string, std::string>{"Cache-Control", "no-store"}));
}

}  // namespace
}  // namespace quorvane
