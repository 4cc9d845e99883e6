#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvane::testing {

struct HttpResponse {
  std::string raw;
  int status = 0;
  std::string status_line;
  std::vector<std::pair<std::string, std::string>> headers;  // in order
  std::string body;

  std::optional<std::string> header(const std::string& name) const;
};

// Connects to 127.0.0.1:`port`, or throws.
int connect_loopback(int port);

// Sends `request` byte for byte and reads until the server closes. With
// `close_write`, the client ends its side after sending (a body cut short).
HttpResponse send_raw(int port, const std::string& request, bool close_write = false,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10));

// A POST of `body` with Host 127.0.0.1 and its Content-Length, waiting up to 100 s.
HttpResponse post(int port, const std::string& target, const std::string& body);

// A GET with the given Host header (none when empty), waiting up to 60 s.
HttpResponse get(int port, const std::string& target, const std::string& host = "127.0.0.1");

HttpResponse parse_response(std::string raw);

}  // namespace quorvane::testing
