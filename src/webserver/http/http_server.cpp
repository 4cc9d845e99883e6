#include "webserver/http/http_server.h"

#include "common/descriptors.h"
#include "webserver/http/pending_heads.h"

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
#include <span>
#include <stdexcept>
#include <system_error>
#include <vector>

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
                      ArrivedConnection arrived) {
  try {
    Connection connection(arrived.fd, read_timeout, std::move(arrived.received));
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

// Milliseconds for poll() until `deadline`, rounded up so that a wake-up
// finds it passed; 0 once it has.
int poll_ms_until(PendingHeads::Clock::time_point deadline) {
  const auto left = deadline - PendingHeads::Clock::now();
  if (left <= PendingHeads::Clock::duration::zero()) return 0;
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return static_cast<int>(std::min<long long>(ms, 60'000));
}

}  // namespace

HttpServer::HttpServer(const std::string& address, long long port, HandlerFactory factory,
                       std::chrono::milliseconds read_timeout, std::size_t max_connections,
                       std::chrono::milliseconds head_timeout)
    : head_timeout_(head_timeout) {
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
  // A connection is taken once its request has begun to arrive, so its head
  // is mostly read in the same turn as its acceptance; one that says nothing
  // costs us nothing in the meantime.
  const int wait_seconds = static_cast<int>(std::max<long long>(
      1, std::chrono::duration_cast<std::chrono::seconds>(head_timeout).count()));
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
      [shared = shared_](ArrivedConnection connection) {
        serve_connection(shared->factory, shared->read_timeout, std::move(connection));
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
  PendingHeads heads(shared_->max_connections, head_timeout_);
  std::vector<pollfd> waiters;
  for (;;) {
    // Requests whose head is in go to the threads while there is room.
    while (heads.has_arrived() && shared_->active.load() < shared_->max_connections) {
      ArrivedConnection arrived = *heads.take_arrived();
      shared_->active.fetch_add(1);
      if (!threads_->submit(std::move(arrived))) {  // left to us: out of threads, so drop it and keep serving
        ::close(arrived.fd);
        shared_->active.fetch_sub(1);
      }
    }
    // The wake pipe, the listening socket while one more connection can be
    // held (else a place left out, which poll skips), then the heads arriving.
    waiters.clear();
    waiters.push_back({wake_read_fd_, POLLIN, 0});
    waiters.push_back({heads.can_take() ? listen_fd_ : -1, POLLIN, 0});
    heads.add_waiters(waiters);
    int timeout = -1;
    if (const auto deadline = heads.next_deadline()) timeout = poll_ms_until(*deadline);
    // Every thread busy: a connection ending frees one soon.
    if (heads.has_arrived() && (timeout < 0 || timeout > 5)) timeout = 5;
    if (::poll(waiters.data(), waiters.size(), timeout) < 0) {
      if (errno == EINTR) continue;
      throw_errno("poll");
    }
    if (waiters[0].revents != 0) {
      char drained[64];
      while (::read(wake_read_fd_, drained, sizeof drained) > 0) {
      }
      return;  // connections still sending their heads are closed with `heads`
    }
    heads.read_ready(std::span(waiters).subspan(2));
    if (waiters[1].revents != 0) accept_waiting(heads);
    heads.expire(PendingHeads::Clock::now());
  }
}

void HttpServer::accept_waiting(PendingHeads& heads) {
  // Each round takes a bounded number, so that heads already arriving are
  // read, and a stop is seen, however fast clients connect.
  for (std::size_t taken = 0; taken < shared_->max_connections && heads.can_take(); ++taken) {
    const int fd = accept_connection(listen_fd_);
    if (fd >= 0) {
      heads.take(fd, PendingHeads::Clock::now());
      continue;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) return;
    if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO) continue;
    if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
      ::poll(nullptr, 0, 50);  // out of descriptors: let connections finish
      return;
    }
    throw_errno("accept");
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
