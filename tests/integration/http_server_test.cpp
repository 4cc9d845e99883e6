// The HTTP layer in-process, with short time limits.
#include "webserver/http/http_server.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "support/raw_http.h"
#include "webserver/request_checks.h"

namespace quorvane::testing {
namespace {

using namespace std::chrono_literals;

// "hello" to a GET; a POST's body echoed back.
class Hello : public http::RequestHandler {
 protected:
  void log_request(int) override {}
  void do_GET() override {
    send_response(200);
    send_header("Content-Length", "5");
    end_headers();
    write("hello");
  }
  void do_POST() override {
    const auto length = parse_content_length(request().headers.get("Content-Length").value_or(""));
    if (!length || *length > 65536) return send_error(400);
    const std::string body = read_body(static_cast<std::size_t>(*length));
    if (body.size() != static_cast<std::size_t>(*length)) return send_error(400);
    send_response(200);
    send_header("Content-Length", std::to_string(body.size()));
    end_headers();
    write(body);
  }
};

// A server on a free port, serving on its own thread until destroyed.
struct Serving {
  http::HttpServer server;
  std::thread thread;

  Serving(std::chrono::milliseconds read_timeout, std::size_t max_connections,
          std::chrono::milliseconds head_timeout)
      : server("127.0.0.1", 0, [] { return std::make_unique<Hello>(); }, read_timeout, max_connections,
               head_timeout),
        thread([this] { server.serve_forever(); }) {}
  ~Serving() {
    server.request_stop();
    thread.join();
  }
  int port() const { return server.port(); }
};

int send_partial_head(int port) {
  const int fd = connect_loopback(port);
  const std::string partial = "GET / HTTP/1.0\r\nHost: loc";
  if (::send(fd, partial.data(), partial.size(), 0) != static_cast<ssize_t>(partial.size())) {
    ::close(fd);
    throw std::runtime_error("partial head not sent");
  }
  return fd;
}

// Waits up to `wait` for `fd` to end; true when the server closed it
// without a byte of answer.
bool closed_unanswered(int fd, std::chrono::milliseconds wait) {
  pollfd waiter{fd, POLLIN, 0};
  if (::poll(&waiter, 1, static_cast<int>(wait.count())) != 1) return false;
  char byte;
  const ssize_t n = ::recv(fd, &byte, 1, 0);
  return n == 0 || (n < 0 && errno == ECONNRESET);
}

TEST(HttpServer, DropsAStalledHeadAfterTheHeadTimeOutAndStopsOnRequest) {
  http::HttpServer server("127.0.0.1", 0, [] { return std::make_unique<Hello>(); }, 300ms, 256, 300ms);
  std::thread serving([&] { server.serve_forever(); });

  const int stalled = connect_loopback(server.port());
  ASSERT_EQ(::send(stalled, "GET / HT", 8, 0), 8);
  EXPECT_EQ(send_raw(server.port(), "GET / HTTP/1.0\r\n\r\n").body, "hello");
  // The stalled connection is closed without an answer once its time is up.
  EXPECT_TRUE(closed_unanswered(stalled, 5s));
  ::close(stalled);

  server.request_stop();
  serving.join();
  server.close();
  EXPECT_THROW(connect_loopback(server.port()), std::runtime_error);
}

TEST(HttpServer, AFloodOfSlowHeadsDoesNotHoldUpAWholeRequest) {
  // Four threads, and room for four heads on the way: the flood is many times that.
  Serving serving(30s, 4, 10s);
  std::vector<int> slow;
  for (int i = 0; i < 64; ++i) slow.push_back(send_partial_head(serving.port()));
  // Answered well within the head time that the slow ones are allowed.
  const auto response = send_raw(serving.port(), "GET / HTTP/1.0\r\n\r\n", false, 5s);
  EXPECT_EQ(response.body, "hello");
  // The longest waiting made room; the latest still have their time.
  EXPECT_TRUE(closed_unanswered(slow.front(), 5s));
  EXPECT_FALSE(closed_unanswered(slow.back(), 200ms));
  for (const int fd : slow) ::close(fd);
  // With every thread busy reading bodies, whole heads wait their turn and are served.
  std::vector<int> bodies;
  for (int i = 0; i < 4; ++i) {
    bodies.push_back(connect_loopback(serving.port()));
    const std::string head = "POST / HTTP/1.0\r\nContent-Length: 2\r\n\r\n";
    ASSERT_EQ(::send(bodies.back(), head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
  }
  std::thread late([&] {
    std::this_thread::sleep_for(300ms);
    for (const int fd : bodies) ::send(fd, "ok", 2, MSG_NOSIGNAL);
  });
  EXPECT_EQ(send_raw(serving.port(), "GET / HTTP/1.0\r\n\r\n", false, 5s).body, "hello");
  late.join();
  for (const int fd : bodies) {
    char answer[512];
    pollfd waiter{fd, POLLIN, 0};
    ASSERT_EQ(::poll(&waiter, 1, 5000), 1);
    const ssize_t n = ::recv(fd, answer, sizeof answer, 0);
    EXPECT_GT(n, 0);
    EXPECT_EQ(std::string(answer, n > 0 ? static_cast<std::size_t>(n) : 0).substr(0, 15), "HTTP/1.0 200 OK");
    ::close(fd);
  }
}

TEST(HttpServer, TheHeadIsTimedFromAcceptanceAndTheBodyOnItsOwn) {
  // The body's own time is far beyond the pause below, however late it ends.
  Serving serving(10s, 8, 400ms);
  // Bytes that keep coming do not extend the head's time.
  const int trickling = connect_loopback(serving.port());
  ::send(trickling, "POST / HTTP/1.0\r\n", 17, MSG_NOSIGNAL);
  for (int i = 0; i < 12; ++i) {
    std::this_thread::sleep_for(100ms);
    ::send(trickling, "X: y\r\n", 6, MSG_NOSIGNAL);
  }
  ::send(trickling, "Content-Length: 2\r\n\r\nok", 23, MSG_NOSIGNAL);
  EXPECT_TRUE(closed_unanswered(trickling, 5s));
  ::close(trickling);

  // A body that comes after the head's time, within its own, is read and answered.
  const int patient = connect_loopback(serving.port());
  const std::string head = "POST / HTTP/1.0\r\nContent-Length: 2\r\n\r\n";
  ASSERT_EQ(::send(patient, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
  std::this_thread::sleep_for(800ms);
  ASSERT_EQ(::send(patient, "ok", 2, 0), 2);
  pollfd waiter{patient, POLLIN, 0};
  ASSERT_EQ(::poll(&waiter, 1, 5000), 1);
  char buffer[512];
  const ssize_t n = ::recv(patient, buffer, sizeof buffer, 0);
  ASSERT_GT(n, 0);
  const std::string response(buffer, static_cast<std::size_t>(n));
  EXPECT_EQ(response.substr(0, 15), "HTTP/1.0 200 OK");
  EXPECT_EQ(response.substr(response.size() - 2), "ok");
  ::close(patient);
}

TEST(HttpServer, RefusesPortsOutsideTheTcpRange) {
  const auto factory = [] { return std::make_unique<Hello>(); };
  EXPECT_THROW(http::HttpServer("127.0.0.1", 65536, factory), std::invalid_argument);
  EXPECT_THROW(http::HttpServer("127.0.0.1", -1, factory), std::invalid_argument);
}

}  // namespace
}  // namespace quorvane::testing
