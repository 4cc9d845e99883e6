#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "webserver/http/connection_threads.h"
#include "webserver/http/request_handler.h"

namespace quorvane::http {

// A TCP server for one loopback address: each accepted connection is served
// by a fresh handler on one of the connection threads, one request, then
// closed. Connection threads own copies of what they use, so they may outlive
// the server.
class HttpServer {
 public:
  using HandlerFactory = std::function<std::unique_ptr<RequestHandler>()>;

  // Binds `address`:`port` with address reuse and listens. At most
  // `max_connections` are served at once; further clients wait in the listen
  // queue, holding neither a thread nor a descriptor of ours. Throws
  // std::system_error when the port is taken or cannot be bound, and
  // std::invalid_argument for a port outside 0-65535.
  HttpServer(const std::string& address, long long port, HandlerFactory factory,
             std::chrono::milliseconds read_timeout = std::chrono::seconds(30),
             std::size_t max_connections = 256);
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
  int listen_fd_ = -1;
  int wake_read_fd_ = -1;
  int wake_write_fd_ = -1;
  std::uint16_t port_ = 0;
  std::shared_ptr<const Shared> shared_;
  std::unique_ptr<ConnectionThreads> threads_;
};

}  // namespace quorvane::http
