#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "webserver/http/connection_threads.h"
#include "webserver/http/request_handler.h"

namespace quorvane::http {

class PendingHeads;

// A TCP server for one loopback address. The accepting thread reads each
// connection's request head as it arrives, without waiting on any one
// client; once the head is in, a fresh handler serves the connection on one
// of the connection threads, one request, then closes it. Connection threads
// own copies of what they use, so they may outlive the server.
class HttpServer {
 public:
  using HandlerFactory = std::function<std::unique_ptr<RequestHandler>()>;

  // Binds `address`:`port` with address reuse and listens. A request's head
  // must arrive within `head_timeout` of its connection's acceptance; after
  // that, reading the body and sending the answer each have `read_timeout`.
  // At most `max_connections` are served at once, and as many more are held
  // while their heads arrive or while they wait for a thread. When that many
  // are held, a new connection displaces the one that has waited longest for
  // its head; only when every one held has its head in do further clients
  // wait in the listen queue, holding neither a thread nor a descriptor of
  // ours. Throws
  // std::system_error when the port is taken or cannot be bound, and
  // std::invalid_argument for a port outside 0-65535.
  HttpServer(const std::string& address, long long port, HandlerFactory factory,
             std::chrono::milliseconds read_timeout = std::chrono::seconds(30),
             std::size_t max_connections = 256,
             std::chrono::milliseconds head_timeout = std::chrono::seconds(10));
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // The port actually bound (the system's choice when 0 was asked for).
  std::uint16_t port() const { return port_; }

  // Accepts and serves until request_stop(); throws std::system_error when
  // accepting fails for good.
  void serve_forever();

  // Makes serve_forever return soon. Safe from any thread and from a signal handler.
  void request_stop() noexcept;

  // Closes the listening socket; a restart can bind the port right after.
  void close() noexcept;

 private:
  struct Shared;
  // Accepts what waits in the listen queue, as far as `heads` can hold it.
  void accept_waiting(PendingHeads& heads);

  int listen_fd_ = -1;
  int wake_read_fd_ = -1;
  int wake_write_fd_ = -1;
  std::uint16_t port_ = 0;
  std::chrono::milliseconds head_timeout_;
  std::shared_ptr<const Shared> shared_;
  std::unique_ptr<ConnectionThreads> threads_;
};

}  // namespace quorvane::http
