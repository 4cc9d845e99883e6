/*
 * A small HTTP client over plain sockets, which lets tests choose the bytes they send. post() and
 * get() build a request for send_raw(), which connects, sends, reads until the server closes or
 * time runs out, and gives the bytes to parse_response(). A time-out does not throw: what has
 * arrived by then is parsed.
 */
#include "support/raw_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <strings.h>

namespace quorvane::testing {

std::optional<std::string> HttpResponse::header(const std::string& name) const {
  // Names match in any case, and the first match wins when a field is repeated.
  for (const auto& [field, value] : headers) {
    if (strcasecmp(field.c_str(), name.c_str()) == 0) return value;
  }
  return std::nullopt;
}

int connect_loopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    throw std::runtime_error("cannot connect to port " + std::to_string(port));
  }
  return fd;
}

HttpResponse send_raw(int port, const std::string& request, bool close_write,
                      std::chrono::milliseconds timeout) {
  const int fd = connect_loopback(port);
  std::size_t sent = 0;
  while (sent < request.size()) {
    // send may take only part of the request, so the loop goes on from `sent`. MSG_NOSIGNAL makes
    // a closed peer an error here instead of a SIGPIPE, which would end the test program.
    const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;  // the server may answer and close before reading everything
    sent += static_cast<std::size_t>(n);
  }
  if (close_write) ::shutdown(fd, SHUT_WR);
  std::string raw;
  // One deadline covers the whole answer, so a server that trickles bytes cannot extend it.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd waiter{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&waiter, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[65536];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    raw.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return parse_response(std::move(raw));
}

HttpResponse post(int port, const std::string& target, const std::string& body) {
  // A look-up with a real engine on a loaded machine takes its time; the server answers within 90 s.
  return send_raw(port, "POST " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
                            std::to_string(body.size()) + "\r\n\r\n" + body,
                  false, std::chrono::seconds(100));
}

HttpResponse get(int port, const std::string& target, const std::string& host) {
  // HTTP/1.1 keeps connections open by default, so the request asks for a close; send_raw() could
  // otherwise wait out its full time.
  std::string request = "GET " + target + " HTTP/1.1\r\n";
  if (!host.empty()) request += "Host: " + host + "\r\n";
  // The engine's status waits for its first probe, slow on a loaded machine.
  return send_raw(port, request + "Connection: close\r\n\r\n", false, std::chrono::seconds(60));
}

HttpResponse parse_response(std::string raw) {
  HttpResponse response;
  response.raw = std::move(raw);
  const std::size_t head_end = response.raw.find("\r\n\r\n");
  // Without the blank line that ends the head, status stays 0 and only raw is filled.
  if (head_end == std::string::npos) return response;
  std::size_t line_start = 0;
  bool first = true;
  // With "HTTP/1.0 200 OK", "A: b" and the body "hi", head_end is 21: lines start at 0 and 17, the
  // next start, 23, ends the loop, and the body begins at 25.
  while (line_start < head_end) {
    const std::size_t line_end = response.raw.find("\r\n", line_start);
    const std::string line = response.raw.substr(line_start, line_end - line_start);
    line_start = line_end + 2;
    if (first) {
      response.status_line = line;
      // The code is at characters 9 to 11, after "HTTP/1.1 "; a shorter line leaves status at 0.
      if (line.size() >= 12) response.status = std::stoi(line.substr(9, 3));
      first = false;
      continue;
    }
    const std::size_t colon = line.find(": ");
    response.headers.emplace_back(line.substr(0, colon), line.substr(colon + 2));
  }
  response.body = response.raw.substr(head_end + 4);
  return response;
}

}  // namespace quorvane::testing
