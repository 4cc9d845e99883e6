// The HTTP layer in-process, with a short read time-out.
#include "webserver/http/http_server.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "support/raw_http.h"

namespace quorvane::testing {
namespace {

class Hello : public http::RequestHandler {
 protected:
  void log_request(int) override {}
  void do_GET() override {
    send_response(200);
    send_header("Content-Length", "5");
    end_headers();
    write("hello");
  }
};

TEST(HttpServer, DropsAStalledClientAfterTheReadTimeOutAndStopsOnRequest) {
  http::HttpServer server("127.0.0.1", 0, [] { return std::make_unique<Hello>(); },
                          std::chrono::milliseconds(300));
  std::thread serving([&] { server.serve_forever(); });

  const int stalled = connect_loopback(server.port());
  ASSERT_EQ(::send(stalled, "GET / HT", 8, 0), 8);
  EXPECT_EQ(send_raw(server.port(), "GET / HTTP/1.0\r\n\r\n").body, "hello");
  // The stalled connection is closed without an answer once its time is up.
  pollfd waiter{stalled, POLLIN, 0};
  ASSERT_EQ(::poll(&waiter, 1, 5000), 1);
  char byte;
  EXPECT_EQ(::recv(stalled, &byte, 1, 0), 0);
  ::close(stalled);

  server.request_stop();
  serving.join();
  server.close();
  EXPECT_THROW(connect_loopback(server.port()), std::runtime_error);
}

TEST(HttpServer, RefusesPortsOutsideTheTcpRange) {
  const auto factory = [] { return std::make_unique<Hello>(); };
  EXPECT_THROW(http::HttpServer("127.0.0.1", 65536, factory), std::invalid_argument);
  EXPECT_THROW(http::HttpServer("127.0.0.1", -1, factory), std::invalid_argument);
}

}  // namespace
}  // namespace quorvane::testing
