#include "webserver/quorvane_handler.h"

#include <array>

#include "common/ascii.h"
#include "common/utf8.h"
#include "common/validation_error.h"
#include "media/error_wording.h"
#include "webserver/api_routes.h"
#include "webserver/request_checks.h"
#include "webserver/static_files.h"

namespace quorvane {
namespace {

constexpr std::string_view CONTENT_SECURITY_POLICY =
    "default-src 'self'; img-src 'self' https://*.ytimg.com https://*.ggpht.com data:; "
    "script-src 'self'; style-src 'self'; connect-src 'self'; frame-ancestors 'none'; "
    "base-uri 'none'";

constexpr std::array<std::pair<std::string_view, std::string_view>, 5> SECURITY_HEADERS = {{
    {"X-Content-Type-Options", "nosniff"},
    {"Referrer-Policy", "no-referrer"},
    {"Permissions-Policy", "camera=(), microphone=(), geolocation=()"},
    {"Content-Security-Policy", CONTENT_SECURITY_POLICY},
    {"Cache-Control", "no-store"},
}};

// The GET routes in match order; the first that matches answers.
struct GetRoute {
  enum class Match { Equals, Prefix } match;
  std::string_view path;
  void (*answer)(QuorvaneHandler&, std::string_view path);
};

const std::array<GetRoute, 4> GET_ROUTES = {{
    {GetRoute::Match::Equals, "/api/health", send_health},
    {GetRoute::Match::Equals, "/api/history", send_history},
    {GetRoute::Match::Prefix, "/api/jobs/", send_job_record},
    {GetRoute::Match::Prefix, "/api/", send_api_not_found},
}};

// The POST routes in match order, each compared with the whole target.
struct PostRoute {
  std::string_view target;
  void (*answer)(QuorvaneHandler&);
};

const std::array<PostRoute, 4> POST_ROUTES = {{
    {"/api/inspect", answer_inspect},
    {"/api/download", answer_download},
    {"/api/open-folder", answer_open_folder},
    {"/api/reveal-file", answer_reveal_file},
}};

}  // namespace

void QuorvaneHandler::end_headers() {
  for (const auto& [name, value] : SECURITY_HEADERS) send_header(name, value);
  http::RequestHandler::end_headers();
}

bool QuorvaneHandler::is_local_request() const {
  return is_local_host(request().headers.get("Host").value_or(""));
}

bool QuorvaneHandler::is_same_machine_origin() const {
  const auto origin = request().headers.get("Origin");
  return !origin || is_loopback_origin(*origin);
}

void QuorvaneHandler::send_json(const Json& payload, int status) {
  const std::string body = to_json_text(payload);
  send_response(status);
  send_header("Content-Type", "application/json; charset=utf-8");
  send_header("Content-Length", std::to_string(body.size()));
  end_headers();
  write(body);
}

Json QuorvaneHandler::read_json() {
  const auto length = parse_whole_number(request().headers.get("Content-Length").value_or("0"));
  if (!length) throw ValidationError("Invalid request.");
  if (*length <= 0 || *length > MAX_BODY_BYTES) throw ValidationError("Invalid request size.");
  const std::string body = read_body(static_cast<std::size_t>(*length));
  if (!is_valid_utf8(body)) throw ValidationError("Invalid request.");
  Json value = parse_json_strict(body);
  if (!value.is_object()) throw ValidationError("Invalid request.");
  return value;
}

void QuorvaneHandler::do_GET() {
  if (!is_local_request()) return send_error(403);
  const std::string_view path = request_path(request().target);
  for (const GetRoute& route : GET_ROUTES) {
    const bool matches =
        route.match == GetRoute::Match::Equals ? path == route.path : path.starts_with(route.path);
    if (matches) return route.answer(*this, path);
  }
  send_static(path);
}

void QuorvaneHandler::do_POST() {
  // A page of another site may make the user's browser post here; its Origin
  // gives it away. Refused before the body is read, like a foreign Host.
  if (!is_local_request() || !is_same_machine_origin()) return send_error(403);
  for (const PostRoute& route : POST_ROUTES) {
    if (request().target == route.target) return run_post_route(route.answer);
  }
  send_api_not_found(*this, request().target);
}

void QuorvaneHandler::run_post_route(void (*route)(QuorvaneHandler&)) {
  try {
    route(*this);
  } catch (const ValidationError& refusal) {
    send_json(Json{{"error", refusal.what()}}, 400);
  } catch (const std::exception& failure) {
    send_json(Json{{"error", friendly_error(failure)}}, 502);
  } catch (...) {
    send_json(Json{{"error", friendly_error(std::string_view())}}, 502);
  }
}

void QuorvaneHandler::send_static(std::string_view request_path) {
  StaticFile file = serve_static(context_.locations.WEB_ROOT, request_path);
  if (file.status != 200) return send_error(file.status);
  send_response(200);
  send_header("Content-Type", file.content_type);
  send_header("Content-Length", std::to_string(file.content.size()));
  end_headers();
  write_moved(std::move(file.content));
}

}  // namespace quorvane
