// The HTTP contract of the real `quorvane` binary, spoken as raw bytes.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "common/descriptors.h"
#include "support/raw_http.h"
#include "support/server_process.h"
#include "support/temp_folder.h"

namespace quorvane::testing {
namespace {

constexpr const char* CSP =
    "default-src 'self'; img-src 'self' https://*.ytimg.com https://*.ggpht.com data:; "
    "script-src 'self'; style-src 'self'; connect-src 'self'; frame-ancestors 'none'; "
    "base-uri 'none'";

// One server for the whole file: the tests only read from it.
struct SharedServer {
  TempFolder home;
  RunningServer server{home.path()};
};

SharedServer& shared() {
  static auto* instance = new SharedServer();
  return *instance;
}

int port() { return shared().server.port(); }

void expect_security_headers_last(const HttpResponse& response) {
  ASSERT_GE(response.headers.size(), 7u) << response.raw;
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"X-Content-Type-Options", "nosniff"},
      {"Referrer-Policy", "no-referrer"},
      {"Permissions-Policy", "camera=(), microphone=(), geolocation=()"},
      {"Content-Security-Policy", CSP},
      {"Cache-Control", "no-store"},
  };
  const std::vector<std::pair<std::string, std::string>> last(response.headers.end() - 5,
                                                              response.headers.end());
  EXPECT_EQ(last, expected);
  EXPECT_EQ(response.header("Server").value_or("").rfind("Quorvane/1.0", 0), 0u);
  EXPECT_TRUE(response.header("Date"));
}

TEST(HttpContract, HealthAnswersWithTheDownloadFolder) {
  const auto response = get(port(), "/api/health");
  EXPECT_EQ(response.status_line, "HTTP/1.0 200 OK");
  EXPECT_EQ(response.header("Content-Type"), "application/json; charset=utf-8");
  const std::string folder = (shared().home.path() / "Downloads" / "Quorvane").string();
  EXPECT_EQ(response.body, R"({"status": "ok", "downloadDirectory": ")" + folder + "\"}");
  EXPECT_EQ(response.header("Content-Length"), std::to_string(response.body.size()));
  expect_security_headers_last(response);
}

TEST(HttpContract, OnlyLoopbackHostNamesAreServed) {
  const struct {
    std::string host;
    int status;
  } cases[] = {
      {"localhost:5179", 200}, {"LOCALHOST", 200}, {"127.0.0.1:5179", 200}, {"[::1]:5179", 200},
      {"[::1]", 200},          {"", 403},          {"::1", 403},            {"192.168.1.20:5179", 403},
      {"evil.example", 403},   {"localhost.evil.example", 403},
      // After the name only a port, 0 to 65535.
      {"localhost:evil.example", 403}, {"127.0.0.1:99999", 403}, {"[::1]:99999", 403}, {"localhost:65535", 200},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.host);
    const auto response = send_raw(port(), "GET /api/health HTTP/1.1\r\nHost: " + test.host + "\r\n\r\n");
    EXPECT_EQ(response.status, test.status);
    if (test.status == 403) {
      EXPECT_EQ(response.header("Content-Type"), "text/html; charset=utf-8");
      EXPECT_NE(response.body.find("403 Forbidden"), std::string::npos);
      expect_security_headers_last(response);
    }
  }
  // No Host header at all, on GET and on POST.
  EXPECT_EQ(send_raw(port(), "GET /api/health HTTP/1.0\r\n\r\n").status, 403);
  EXPECT_EQ(send_raw(port(), "POST /api/inspect HTTP/1.0\r\nContent-Length: 2\r\n\r\n{}").status, 403);
}

TEST(HttpContract, RoutesMatchInOrderOnTheUndecodedPath) {
  const struct {
    std::string target;
    int status;
    std::string body_start;
  } cases[] = {
      {"/api/health?x=1", 200, R"({"status": "ok")"},
      {"/api/health#frag", 200, R"({"status": "ok")"},
      {"/api/health;p=1", 200, R"({"status": "ok")"},
      {"http://localhost/api/health", 200, R"({"status": "ok")"},
      {"/api/health/", 404, R"({"error": "Not found.", "code": "not-found"})"},
      {"/api/%68ealth", 404, R"({"error": "Not found.", "code": "not-found"})"},
      {"/api/nothing", 404, R"({"error": "Not found.", "code": "not-found"})"},
      {"/api", 404, "<!DOCTYPE html>"},  // outside the API: the static files
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.target);
    const auto response = get(port(), test.target);
    EXPECT_EQ(response.status, test.status);
    EXPECT_EQ(response.body.rfind(test.body_start, 0), 0u) << response.body;
    expect_security_headers_last(response);
  }
}

TEST(HttpContract, UnknownPostTargetsAreRefusedWithoutReadingTheBody) {
  for (const std::string target : {"/api/inspect?x=1", "/api/unknown", "/"}) {
    SCOPED_TRACE(target);
    // The declared body never comes; the answer must not wait for it. The
    // server would wait 30 s for a body: half that is "at once" on any machine.
    const auto started = std::chrono::steady_clock::now();
    const auto response = send_raw(
        port(), "POST " + target + " HTTP/1.0\r\nHost: localhost\r\nContent-Length: 60000\r\n\r\n",
        false, std::chrono::seconds(20));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
    EXPECT_EQ(response.status, 404);
    EXPECT_EQ(response.body, R"({"error": "Not found.", "code": "not-found"})");
  }
}

TEST(HttpContract, OnlyThisServersOwnPagesCanPostAndOnlyJson) {
  const std::string own = std::to_string(port());
  const std::string json = "Content-Type: application/json\r\n";
  const std::string reached = R"({"error": "The finished file could not be found.", "code": "missing-file"})";
  const struct {
    std::string target;
    std::string headers;
    int status;
  } cases[] = {
      {"/api/reveal-file", json, 400},
      {"/api/reveal-file", "Origin: http://127.0.0.1:" + own + "\r\n" + json, 400},
      {"/api/reveal-file", "Origin: http://LOCALHOST:" + own + "\r\n" + json, 400},
      {"/api/reveal-file", "Origin: http://[::1]:" + own + "\r\n" + json, 400},
      {"/api/reveal-file", "Content-Type: Application/JSON; charset=utf-8\r\n", 400},
      // Another server on this machine, or this one's name without its port.
      {"/api/reveal-file", "Origin: http://localhost:3000\r\n" + json, 403},
      {"/api/reveal-file", "Origin: http://localhost\r\n" + json, 403},
      {"/api/reveal-file", "Origin: null\r\n" + json, 403},
      {"/api/reveal-file", "Origin: https://evil.example\r\n" + json, 403},
      {"/api/reveal-file", "Origin: http://localhost.evil.example:" + own + "\r\n" + json, 403},
      {"/api/reveal-file", "Origin: https://127.0.0.1:" + own + "\r\n" + json, 403},
      // One Origin only: a second, whoever's, is refused.
      {"/api/reveal-file", "Origin: http://127.0.0.1:" + own + "\r\nOrigin: https://evil.example\r\n" + json, 403},
      {"/api/reveal-file", "Origin: http://127.0.0.1:" + own + "\r\norigin: http://127.0.0.1:" + own + "\r\n" + json,
       403},
      // What a plain form sends, and no type at all.
      {"/api/reveal-file", "Content-Type: text/plain\r\n", 403},
      {"/api/reveal-file", "Content-Type: application/x-www-form-urlencoded\r\n", 403},
      {"/api/reveal-file", "", 403},
      {"/api/reveal-file", "Content-Type: application/jsonx\r\n", 403},
      // Opening the folder takes no body: no type, or JSON.
      {"/api/open-folder", "Content-Type: text/plain\r\n", 403},
      {"/api/open-folder", "Origin: http://localhost:3000\r\n", 403},
      {"/api/open-folder", "", 200},
      {"/api/open-folder", json, 200},
      // An unknown target is not found whatever it carries, as long as the origin is right.
      {"/api/none", "Content-Type: text/plain\r\n", 404},
      {"/api/none", "Origin: http://localhost:3000\r\n", 403},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.target + " " + test.headers);
    const std::string body = R"({"filename": "none.mp4"})";
    const auto response = send_raw(port(), "POST " + test.target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                                               test.headers + "Content-Length: " + std::to_string(body.size()) +
                                               "\r\n\r\n" + body);
    EXPECT_EQ(response.status, test.status);
    if (test.status == 400) {
      EXPECT_EQ(response.body, reached);
    } else if (test.status == 403) {
      expect_security_headers_last(response);
    }
  }
}

TEST(HttpContract, DeeplyNestedBodiesAreRefusedAndTheServerLives) {
  const std::string nested = std::string(5000, '[') + std::string(5000, ']');
  for (const std::string& body : {R"({"url": )" + nested + "}",
                                 R"({"url": "youtu.be/abc", "mode": "video", "quality": 720, "metadata": )" +
                                     nested + "}"}) {
    for (const std::string target : {"/api/inspect", "/api/download"}) {
      SCOPED_TRACE(target);
      const auto response = post(port(), target, body);
      EXPECT_EQ(response.status, 400);
      EXPECT_EQ(response.body, R"({"error": "Invalid request.", "code": "invalid-request"})");
    }
  }
  EXPECT_EQ(get(port(), "/api/health").status, 200);
}

TEST(HttpContract, AmbiguousOrOversizedHeadsAndShortBodiesAreRefused) {
  const std::string body = R"({"filename": "none.mp4"})";
  const std::string json = "Content-Type: application/json\r\n";
  // A head under 64 KiB in each line but over it in all.
  std::string long_head = "GET /api/health HTTP/1.0\r\nHost: localhost\r\n";
  for (int i = 0; i < 10; ++i) long_head += "X-" + std::to_string(i) + ": " + std::string(7000, 'a') + "\r\n";
  const struct {
    std::string request;
    bool close_write;
    int status;
    std::string body;
  } cases[] = {
      {"POST /api/reveal-file HTTP/1.0\r\nHost: localhost\r\n" + json + "Content-Length: " +
           std::to_string(body.size()) + "\r\nContent-Length: 5\r\n\r\n" + body,
       false, 400, ""},
      {"GET /api/health HTTP/1.0\r\nHost: localhost\r\nHost: evil.example\r\n\r\n", false, 400, ""},
      {long_head + "\r\n", false, 431, ""},
      // The client half-closes before the declared length: refused, not acted on.
      {"POST /api/reveal-file HTTP/1.0\r\nHost: localhost\r\n" + json + "Content-Length: 500\r\n\r\n" + body,
       true, 400, R"({"error": "Invalid request.", "code": "invalid-request"})"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.request.substr(0, 120));
    const auto response = send_raw(port(), test.request, test.close_write);
    EXPECT_EQ(response.status, test.status);
    if (!test.body.empty()) {
      EXPECT_EQ(response.body, test.body);
    }
  }
}

TEST(HttpContract, OtherMethodsAndBadRequestsGetTheStandardPage) {
  const struct {
    std::string request;
    int status;
  } cases[] = {
      {"HEAD /api/health HTTP/1.0\r\nHost: localhost\r\n\r\n", 501},
      {"PUT /api/health HTTP/1.0\r\nHost: localhost\r\n\r\n", 501},
      {"DELETE / HTTP/1.0\r\nHost: localhost\r\n\r\n", 501},
      {"OPTIONS * HTTP/1.0\r\nHost: localhost\r\n\r\n", 501},
      {"GET /\r\n\r\n", 400},
      {"GET / HTTP/2.0\r\n\r\n", 505},
      {"GET / HTTP/1.0\r\nBroken header\r\n\r\n", 400},
      {"GET /" + std::string(9000, 'a') + " HTTP/1.0\r\n\r\n", 414},
      {"GET / HTTP/1.0\r\nX: " + std::string(70000, 'a') + "\r\n\r\n", 431},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.request.substr(0, 40));
    const auto response = send_raw(port(), test.request);
    EXPECT_EQ(response.status, test.status);
    EXPECT_EQ(response.header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(response.body.find(std::to_string(test.status)), std::string::npos);
    expect_security_headers_last(response);
  }
}

TEST(HttpContract, AStalledClientDoesNotHoldUpOthers) {
  const int stalled = connect_loopback(port());
  const std::string partial = "GET /api/health HTTP/1.0\r\nHost: loc";
  ASSERT_EQ(::send(stalled, partial.data(), partial.size(), 0), static_cast<ssize_t>(partial.size()));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(get(port(), "/api/health").status, 200);
  ::close(stalled);
}

TEST(HttpContract, ManySlowHeadsDoNotHoldUpAWholeRequest) {
  // More slow clients than the server serves at once; the test needs a
  // descriptor for each, so as many as this process may open.
  const unsigned long limit = raise_open_file_limit();
  const std::size_t wanted = std::min<unsigned long>(1100, limit > 200 ? limit - 100 : 100);
  const std::string partial = "GET /api/health HTTP/1.0\r\nHost: loc";
  std::vector<int> slow;
  for (std::size_t i = 0; i < wanted; ++i) {
    slow.push_back(connect_loopback(port()));
    ASSERT_EQ(::send(slow.back(), partial.data(), partial.size(), 0), static_cast<ssize_t>(partial.size()));
  }
  // Answered within the time a head is allowed (send_raw gives up at 10 s):
  // the slow clients do not go first.
  const auto started = std::chrono::steady_clock::now();
  const auto response = get(port(), "/api/health");
  EXPECT_EQ(response.status, 200);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  for (const int fd : slow) ::close(fd);
}

TEST(HttpContract, AnyTransferEncodingIsRefusedBeforeTheRoute) {
  const std::string body = "2\r\n{}\r\n0\r\n\r\n";
  const std::string json = "Content-Type: application/json\r\n";
  const std::string requests[] = {
      "GET /api/health HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: chunked\r\n\r\n",
      "GET / HTTP/1.0\r\nHost: localhost\r\ntransfer-encoding: identity\r\n\r\n",
      // Opening the folder would answer 200 had the route run.
      "POST /api/open-folder HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: chunked\r\n\r\n" + body,
      "POST /api/inspect HTTP/1.1\r\nHost: localhost\r\n" + json + "Transfer-Encoding: chunked\r\n\r\n" + body,
      "POST /api/inspect HTTP/1.1\r\nHost: localhost\r\n" + json +
          "Content-Length: 2\r\nTransfer-Encoding: gzip\r\n\r\n{}",
  };
  for (const auto& request : requests) {
    SCOPED_TRACE(request.substr(0, 60));
    const auto response = send_raw(port(), request);
    EXPECT_EQ(response.status_line, "HTTP/1.0 400 Bad Request");
    EXPECT_EQ(response.header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(response.body.find("400"), std::string::npos);
    expect_security_headers_last(response);
  }
}

TEST(HttpContract, ServesManyClientsAtOnce) {
  const int server_port = port();  // started here: a server ends with the thread that started it
  std::vector<std::thread> clients;
  std::atomic<int> answered{0};
  for (int i = 0; i < 32; ++i) {
    clients.emplace_back([&] {
      // The API and front-end files alike, so that kept files are shared between threads.
      for (int j = 0; j < 10; ++j) answered += get(server_port, j % 2 ? "/api/health" : "/").status == 200;
    });
  }
  for (auto& client : clients) client.join();
  EXPECT_EQ(answered.load(), 320);
}

}  // namespace
}  // namespace quorvane::testing
