#pragma once
#include <string>
#include <string_view>

#include "common/json_text.h"
#include "webserver/http/request_handler.h"
#include "webserver/server_context.h"

namespace quorvane {

// The largest request body, in bytes, that read_json accepts.
inline constexpr long long MAX_BODY_BYTES = 65536;

// Answers every request of the local server: the loopback Host check, the
// route lists, JSON in and out, the failure mapping and the security headers.
// Keeps no state between requests; one per connection.
class QuorvaneHandler : public http::RequestHandler {
 public:
  explicit QuorvaneHandler(const ServerContext& context) : context_(context) {}

  // What the routes work with.
  const ServerContext& context() const { return context_; }
  // Sends a whole response: `payload` as one line of JSON with `status`.
  void send_json(const Json& payload, int status = 200);
  // The request body as a JSON object; throws ValidationError with
  // "Invalid request." or "Invalid request size.".
  Json read_json();

  using http::RequestHandler::request;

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
  // Runs a POST route under the failure mapping: a ValidationError is answered
  // 400 with its sentence, any other failure 502 with friendly_error's.
  void run_post_route(void (*route)(QuorvaneHandler&));
  // A front-end file, or the standard error page for its status.
  void send_static(std::string_view request_path);

  const ServerContext& context_;
};

}  // namespace quorvane
