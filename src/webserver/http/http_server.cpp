#include "webserver/http/http_server.h"

#include "common/descriptors.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <system_error>

namespace quorvane::http {

struct HttpServer::Shared {
  HandlerFactory factory;
  std::chrono::milliseconds read_timeout;
  std::size_t max_connections;
  mutable std::atomic<std::size_t> active{0};  // connections being served
};

namespace {

// Serves one connection on a connection thread, then closes it.
void serve_connection(const HttpServer::HandlerFactory& factory, std::chrono::milliseconds read_timeout,
                      int fd) {
  try {
    Connection connection(fd, read_timeout);
    factory()->handle(connection);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "Quorvane: a request failed unexpectedly: %s\n", error.what());
  } catch (...) {
    std::fprintf(stderr, "Quorvane: a request failed unexpectedly.\n");
  }
}

[[noreturn]] void throw_errno(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

HttpServer::HttpServer(const std::string& address, long long port, HandlerFactory factory,
                       std::chrono::milliseconds read_timeout, std::size_t max_connections) {
  if (port < 0 || port > 65535) {
    throw std::invalid_argument("port " + std::to_string(port) + " is not a valid TCP port");
  }
  sockaddr_in socket_address{};
  socket_address.sin_family = AF_INET;
  socket_address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::inet_pton(AF_INET, address.c_str(), &socket_address.sin_addr) != 1) {
    throw std::invalid_argument("not an IPv4 address: " + address);
  }
  listen_fd_ = open_tcp_socket();
  if (listen_fd_ < 0) throw_errno("socket");
  const int on = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
#ifdef TCP_DEFER_ACCEPT
  // A connection is taken once its request has begun to arrive: the thread
  // that serves it reads at once instead of waiting, and a client that
  // connects and says nothing holds no thread.
  const int wait_seconds = static_cast<int>(std::max<long long>(
      1, std::chrono::duration_cast<std::chrono::seconds>(read_timeout).count()));
  ::setsockopt(listen_fd_, IPPROTO_TCP, TCP_DEFER_ACCEPT, &wait_seconds, sizeof wait_seconds);
#endif
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&socket_address), sizeof socket_address) != 0 ||
      ::listen(listen_fd_, SOMAXCONN) != 0) {
    const int error = errno;
    close();
    throw std::system_error(error, std::generic_category(),
                            "cannot listen on " + address + ":" + std::to_string(port));
  }
  socklen_t length = sizeof socket_address;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&socket_address), &length);
  port_ = ntohs(socket_address.sin_port);

  int wake[2];
  if (open_pipe(wake, /*nonblocking=*/true) != 0) {
    const int error = errno;
    close();
    throw std::system_error(error, std::generic_category(), "pipe");
  }
  wake_read_fd_ = wake[0];
  wake_write_fd_ = wake[1];
  auto shared = std::make_shared<Shared>();
  shared->factory = std::move(factory);
  shared->read_timeout = read_timeout;
  shared->max_connections = std::max<std::size_t>(max_connections, 1);
  shared_ = std::move(shared);
  threads_ = std::make_unique<ConnectionThreads>(
      [shared = shared_](int fd) {
        serve_connection(shared->factory, shared->read_timeout, fd);
        shared->active.fetch_sub(1);
      },
      shared_->max_connections);
}

HttpServer::~HttpServer() {
  if (threads_) threads_->stop();
  close();
  if (wake_read_fd_ >= 0) ::close(wake_read_fd_);
  if (wake_write_fd_ >= 0) ::close(wake_write_fd_);
}

void HttpServer::serve_forever() {
  for (;;) {
    // At the cap, only a stop is listened for; a connection ending frees a place soon.
    const bool full = shared_->active.load() >= shared_->max_connections;
    pollfd waiters[2] = {{wake_read_fd_, POLLIN, 0}, {listen_fd_, POLLIN, 0}};
    if (::poll(waiters, full ? 1 : 2, full ? 5 : -1) < 0) {
      if (errno == EINTR) continue;
      throw_errno("poll");
    }
    if (waiters[0].revents != 0) {
      char drained[64];
      while (::read(wake_read_fd_, drained, sizeof drained) > 0) {
      }
      return;
    }
    if (full) continue;
    // Take every connection that is waiting, up to the cap, before polling again.
    while (shared_->active.load() < shared_->max_connections) {
      const int fd = accept_connection(listen_fd_);
      if (fd >= 0) {
        shared_->active.fetch_add(1);
        if (!threads_->submit(fd)) {  // out of threads: drop this connection, keep serving
          ::close(fd);
          shared_->active.fetch_sub(1);
        }
        continue;
      }
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO) continue;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        ::poll(nullptr, 0, 50);  // out of descriptors: let connections finish
        break;
      }
      throw_errno("accept");
    }
  }
}

void HttpServer::request_stop() noexcept {
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(wake_write_fd_, &byte, 1);
}

void HttpServer::close() noexcept {
  if (listen_fd_ >= 0) ::close(listen_fd_);
  listen_fd_ = -1;
}

}  // namespace quorvane::http
