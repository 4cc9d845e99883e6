#pragma once
#include <string_view>

#include "api/exchange.h"
#include "common/json_text.h"
#include "webserver/http/request_handler.h"
#include "webserver/server_context.h"

namespace quorvane {

// The largest request body, in bytes, that read_json accepts.
inline constexpr long long MAX_BODY_BYTES = 65536;

// Answers every request of the local server: the loopback Host check, the
// Origin and type checks, the body read as JSON, then the API's route table
// or a front-end file, and the security headers on every answer. Keeps no
// state between requests; one per connection.
class QuorvaneHandler : public http::RequestHandler {
 public:
  explicit QuorvaneHandler(ServerContext& context) : context_(context) {}

 protected:
  std::string_view server_version() const override { return "Quorvane/1.0"; }
  void log_request(int) override {}  // the application logs nothing
  void end_headers() override;
  void do_GET() override;
  void do_POST() override;

 private:
  // True when the Host header names this machine by a loopback name.
  bool is_local_request() const;
  // True when a POST carries no Origin, or the origin of this server's own
  // pages: http, a loopback name and this server's port.
  bool is_own_origin() const;
  // The request body as a JSON object; throws FailureError with
  // "Invalid request." or "Invalid request size.".
  Json read_json();
  // Sends `response`'s value as one line of JSON.
  void send(const Response& response);
  // A front-end file, or the standard error page for its status.
  void send_static(std::string_view request_path);

  ServerContext& context_;
};

}  // namespace quorvane
