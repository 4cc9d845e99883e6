/*
 * Lets a handler answer without a server: request and answer wait in the buffers of a socket pair
 * while one thread writes, handles and reads in turn.
 */
#include "support/handler_harness.h"

#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace quorvane::testing {

HttpResponse serve_request(http::RequestHandler& handler, const std::string& request) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    throw std::runtime_error("socketpair failed");
  }
  int size = 1 << 20;
  ::setsockopt(ends[1], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  if (::write(ends[1], request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
    throw std::runtime_error("request did not fit the socket buffer");
  }
  ::shutdown(ends[1], SHUT_WR);
  {
    // This scope ends the connection before the reading below, which stops only once the handler's
    // end is closed.
    http::Connection connection(ends[0], std::chrono::milliseconds(500));
    handler.handle(connection);
  }
  std::string raw;
  char buffer[65536];
  for (ssize_t n; (n = ::read(ends[1], buffer, sizeof buffer)) > 0;) {
    raw.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(ends[1]);
  return parse_response(std::move(raw));
}

}  // namespace quorvane::testing
