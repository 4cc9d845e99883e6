/*
 * Serves one HTTP request over a connected socket under time limits. RequestHandler::handle
 * collects the head, parses it and dispatches to do_GET or do_POST, whose output gathers in
 * output_ and the body members; nothing is sent until they return, then write_all sends head and
 * body together. Connection does the socket work: reads share one deadline, the answer gets its
 * own, and the destructor closes the descriptor, draining leftover input unless the request was
 * read whole.
 */
#include "webserver/http/request_handler.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "common/descriptors.h"
#include "webserver/http/status.h"
#include "webserver/request_checks.h"

namespace quorvane::http {
namespace {

// Milliseconds left until `deadline`, at least 0.
int remaining_ms(std::chrono::steady_clock::time_point deadline) {
  // The cast drops fractions, so 0.6 ms left counts as 0.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  // Negative values must not reach poll, which would take them as no limit and wait forever.
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// One recv that waits at most until `deadline`; returns what recv returns, or
// -1 with errno ETIMEDOUT.
ssize_t receive(int fd, char* data, std::size_t size,
                std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    // Trying recv before poll returns data already waiting even when the deadline has passed.
    const ssize_t n = ::recv(fd, data, size, MSG_DONTWAIT);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    pollfd waiter{fd, POLLIN, 0};
    const int ready = ::poll(&waiter, 1, remaining_ms(deadline));
    if (ready == 0) {
      errno = ETIMEDOUT;
      return -1;
    }
    if (ready < 0 && errno != EINTR) return -1;
  }
}

}  // namespace

Connection::Connection(int fd, std::chrono::milliseconds read_timeout, std::string received)
    : fd_(fd),
      timeout_(read_timeout),
      deadline_(std::chrono::steady_clock::now() + read_timeout),
      received_(std::move(received)) {}

std::optional<unsigned> Connection::local_port() const {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) return std::nullopt;
  if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
  if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
  return std::nullopt;
}

Connection::~Connection() {
  if (!linger_) {
    ::close(fd_);
    return;
  }
  ::shutdown(fd_, SHUT_WR);
  // Draining stops at whichever comes first: the read deadline, two seconds, 262144 bytes, or the
  // client's end or failure. With the deadline already past, it discards what has arrived but does
  // not wait for more.
  const auto drain_until = std::min(deadline_, std::chrono::steady_clock::now() +
                                                   std::chrono::seconds(2));
  char sink[4096];
  std::size_t drained = 0;
  while (drained < 262144) {
    const ssize_t n = receive(fd_, sink, sizeof sink, drain_until);
    if (n <= 0) break;
    drained += static_cast<std::size_t>(n);
  }
  ::close(fd_);
}

bool Connection::read_more(std::string& buffer, std::size_t max_bytes) {
  const std::size_t old_size = buffer.size();
  // The buffer is grown to receive in place, then cut to what came: 100 bytes asking for 16384
  // more become 16484, then 600 after a read of 500. A failed read restores the old size.
  buffer.resize(old_size + max_bytes);
  const ssize_t n = receive(fd_, buffer.data() + old_size, max_bytes, deadline_);
  buffer.resize(old_size + static_cast<std::size_t>(n > 0 ? n : 0));
  return n > 0;
}

bool Connection::write_all(std::string_view head, std::string_view body) {
  // One deadline for the whole answer: a client that reads a byte now and
  // then cannot hold the thread for a time-out per partial send.
  const auto deadline = std::chrono::steady_clock::now() + timeout_;
  while (!head.empty() || !body.empty()) {
    const long n = send_two_no_signal(fd_, head.data(), head.size(), body.data(), body.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
      pollfd waiter{fd_, POLLOUT, 0};
      const int ready = ::poll(&waiter, 1, remaining_ms(deadline));
      if (ready == 0 || (ready < 0 && errno != EINTR)) return false;
      continue;
    }
    const auto sent = static_cast<std::size_t>(n);
    // A partial send may end anywhere: with a 200-byte head and a 1000-byte body, 700 bytes sent
    // remove the whole head and 500 bytes of the body.
    const std::size_t from_head = std::min(sent, head.size());
    head.remove_prefix(from_head);
    body.remove_prefix(sent - from_head);
  }
  return true;
}

void RequestHandler::handle(Connection& connection) {
  connection_ = &connection;
  std::string buffer = connection.take_received();
  std::size_t scanned = 0;
  std::size_t head_end = 0;
  for (;;) {
    const HeadScan scan = scan_head(buffer, scanned);
    if (scan.state == HeadScan::State::Complete) {
      head_end = scan.end;
      break;
    }
    if (scan.state == HeadScan::State::Oversized) {  // the head, whole or not, is over the limit
      send_error(status_for_oversized_head(buffer));
      connection.write_all(output_, body_);
      return;
    }
    scanned = buffer.size();
    if (!connection.read_more(buffer)) return;  // gone or stalled before a whole head: no answer
  }
  HeadParse parsed = parse_request_head(std::string_view(buffer).substr(0, head_end));
  // Body bytes that came along with the head are kept here for read_body to use before it turns to
  // the socket.
  input_ = buffer.substr(head_end);
  if (parsed.status != 0) {
    send_error(parsed.status);
  } else {
    head_ = std::move(parsed.head);
    if (head_.method == "GET") {
      do_GET();
    } else if (head_.method == "POST") {
      do_POST();
    } else {
      send_error(501);
    }
  }
  // The status check matters: after a refused head, head_ holds no Content-Length, and read_whole
  // could report true for a body that was never looked at.
  if (parsed.status == 0 && read_whole()) connection.mark_read_whole();
  connection.write_all(output_, shared_body_ ? std::string_view(*shared_body_) : std::string_view(body_));
}

// For Content-Length 10, only a handler that took all 10 bytes and left nothing in input_ gets
// true; a length that does not parse gives false.
bool RequestHandler::read_whole() const {
  if (!input_.empty()) return false;  // the head parser refused any Transfer-Encoding
  const auto length = head_.headers.get("Content-Length");
  if (!length) return true;
  const auto declared = parse_content_length(*length);
  return declared && static_cast<unsigned long long>(*declared) == body_read_;
}

void RequestHandler::log_request(int status) {
  std::fprintf(stderr, "127.0.0.1 \"%s %s %s\" %d\n", head_.method.c_str(), head_.target.c_str(),
               head_.version.c_str(), status);
}

void RequestHandler::send_response(int status) {
  log_request(status);
  output_.reserve(1024);
  output_ += "HTTP/1.0 ";
  output_ += std::to_string(status);
  output_ += ' ';
  output_ += reason_phrase(status);
  output_ += "\r\n";
  send_header("Server", server_version());
  send_header("Date", http_date_now());
}

void RequestHandler::send_header(std::string_view name, std::string_view value) {
  output_ += name;
  output_ += ": ";
  output_ += value;
  output_ += "\r\n";
}

void RequestHandler::send_header_lines(std::string_view lines) { output_ += lines; }

void RequestHandler::end_headers() { output_ += "\r\n"; }

void RequestHandler::send_error(int status) {
  // Built first because Content-Length needs its size.
  const std::string body = error_page(status);
  send_response(status);
  send_header("Connection", "close");
  send_header("Content-Type", "text/html; charset=utf-8");
  send_header("Content-Length", std::to_string(body.size()));
  end_headers();
  write(body);
}

void RequestHandler::write(std::string_view body) {
  // The shared text is const and may have other holders, so it is copied before more is appended:
  // shared abc followed by def sends abcdef.
  if (shared_body_) {
    body_ = *shared_body_;
    shared_body_.reset();
  }
  body_ += body;
}

void RequestHandler::write_shared(std::shared_ptr<const std::string> body) {
  if (body_.empty() && !shared_body_) {
    shared_body_ = std::move(body);
  } else {
    write(*body);
  }
}

void RequestHandler::write_moved(std::string&& body) {
  if (body_.empty() && !shared_body_) {
    body_ = std::move(body);
  } else {
    body_ += body;
  }
}

std::string RequestHandler::read_body(std::size_t length) {
  while (input_.size() < length) {
    // Asks only for the missing bytes: length 100 with 30 at hand requests 70, so nothing beyond
    // the body is pulled in here.
    if (!connection_->read_more(input_, std::min<std::size_t>(length - input_.size(), 65536))) {
      break;
    }
  }
  std::string body = input_.substr(0, length);
  // Any surplus stays in input_, which makes read_whole return false.
  input_.erase(0, body.size());
  body_read_ += body.size();
  return body;
}

}  // namespace quorvane::http
