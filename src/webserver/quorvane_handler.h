#pragma once
#include <string>
#include <string_view>

#include "common/json_text.h"
#include "webserver/http/request_handler.h"

namespace quorvane {

// The largest request body, in bytes, that read_json accepts.
inline constexpr long long MAX_BODY_BYTES = 65536;

// Answers every request of the local server: the loopback Host check, the
// route lists, JSON in and out, the failure mapping and the security headers.
// Keeps no state between requests; one per connection.
class QuorvaneHandler : public http::RequestHandler {
 public:
  // Sends a whole response: `payload` as one line of JSON with `status`.
  void send_json(const Json& payload, int status = 200);
  // The request body as a JSON object; throws ValidationError with
  // "Invalid request." or "Invalid request size.".
  Json read_json();
  // True when the Host header names this machine by a loopback name.
  bool local_request_only() const;
  // The file below WEB_ROOT that a GET path names, or the standard 403 page
  // (it leads outside the folder) or 404 page (no such regular file).
  void serve_static(std::string_view request_path);

  using http::RequestHandler::request;

 protected:
  std::string_view server_version() const override { return "Quorvane/1.0"; }
  void log_request(int) override {}  // the application logs nothing
  void end_headers() override;
  void do_GET() override;
  void do_POST() override;

  // Runs a POST route under the failure mapping: a ValidationError is answered
  // 400 with its sentence, any other failure 502 with friendly_error's.
  void run_post_route(void (*route)(QuorvaneHandler&));

 private:
  // True when a POST carries no Origin or one of this machine's own pages.
  bool same_machine_origin() const;
};

}  // namespace quorvane
