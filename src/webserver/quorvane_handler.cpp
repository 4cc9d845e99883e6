#include "webserver/quorvane_handler.h"

#include <array>

#include "common/ascii.h"
#include "common/utf8.h"
#include "common/user_facing_failure.h"
#include "common/validation_error.h"
#include "media/error_wording.h"
#include "webserver/api_routes.h"
#include "webserver/request_checks.h"
#include "webserver/static_file_cache.h"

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

// Every response carries them: formatted once, and never destroyed, since
// connection threads may still answer while the process exits.
const std::string& security_header_lines() {
  static const std::string* const lines = [] {
    auto* text = new std::string;
    for (const auto& [name, value] : SECURITY_HEADERS) text->append(name).append(": ").append(value).append("\r\n");
    return text;
  }();
  return *lines;
}

// The GET routes in match order; the first that matches answers.
struct GetRoute {
  enum class Match { Equals, Prefix } match;
  std::string_view path;
  void (*answer)(QuorvaneHandler&, std::string_view path);
};

const std::array<GetRoute, 6> GET_ROUTES = {{
    {GetRoute::Match::Equals, "/api/health", send_health},
    {GetRoute::Match::Equals, "/api/engine", send_engine_status},
    {GetRoute::Match::Equals, "/api/history", send_history},
    {GetRoute::Match::Equals, "/api/jobs", send_job_list},
    {GetRoute::Match::Prefix, "/api/jobs/", send_job_record},
    {GetRoute::Match::Prefix, "/api/", send_api_not_found},
}};

// The POST routes in match order, each compared with the whole target: equal
// to `target`, or, with a `suffix`, `target`, something, then `suffix`.
struct PostRoute {
  std::string_view target;
  std::string_view suffix;
  void (*answer)(QuorvaneHandler&);
  enum class Body { Json, None } body;

  bool matches(std::string_view request_target) const {
    if (suffix.empty()) return request_target == target;
    return request_target.size() > target.size() + suffix.size() && request_target.starts_with(target) &&
           request_target.ends_with(suffix);
  }
};

const std::array<PostRoute, 5> POST_ROUTES = {{
    {"/api/inspect", "", answer_inspect, PostRoute::Body::Json},
    {"/api/download", "", answer_download, PostRoute::Body::Json},
    {"/api/open-folder", "", answer_open_folder, PostRoute::Body::None},
    {"/api/reveal-file", "", answer_reveal_file, PostRoute::Body::Json},
    {"/api/jobs/", "/cancel", answer_cancel, PostRoute::Body::None},
}};

}  // namespace

void QuorvaneHandler::end_headers() {
  send_header_lines(security_header_lines());
  http::RequestHandler::end_headers();
}

bool QuorvaneHandler::is_local_request() const {
  return is_local_host(request().headers.get("Host").value_or(""));
}

bool QuorvaneHandler::is_own_origin() const {
  const auto origin = request().headers.get("Origin");
  if (!origin) return true;
  const auto port = loopback_origin_port(*origin);
  return port && port == local_port();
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
  // A body cut short (the client half-closed) is not the request that was meant.
  if (body.size() != static_cast<std::size_t>(*length) || !is_valid_utf8(body)) {
    throw ValidationError("Invalid request.");
  }
  Json value = parse_json_strict(body);  // nested past MAX_JSON_DEPTH: discarded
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
  // A page of another site, or of another server on this machine, may make
  // the user's browser post here; its Origin gives it away. A form can post
  // without an Origin check by the browser only as text or form data, so
  // routes demand JSON. Refused before the body is read, like a foreign Host.
  if (!is_local_request() || !is_own_origin()) return send_error(403);
  for (const PostRoute& route : POST_ROUTES) {
    if (!route.matches(request().target)) continue;
    const auto content_type = request().headers.get("Content-Type");
    const bool json = content_type && is_json_content_type(*content_type);
    if (route.body == PostRoute::Body::Json ? !json : (content_type && !json)) return send_error(403);
    return run_post_route(route.answer);
  }
  send_api_not_found(*this, request().target);
}

void QuorvaneHandler::run_post_route(void (*route)(QuorvaneHandler&)) {
  try {
    route(*this);
  } catch (const ValidationError& refusal) {
    send_json(Json{{"error", refusal.what()}}, 400);
  } catch (const UserFacingFailure& failure) {
    send_json(Json{{"error", failure.what()}}, 502);
  } catch (const std::exception& failure) {
    send_json(Json{{"error", friendly_error(failure)}}, 502);
  } catch (...) {
    send_json(Json{{"error", friendly_error(std::string_view())}}, 502);
  }
}

void QuorvaneHandler::send_static(std::string_view request_path) {
  StaticAnswer answer = context_.static_files.serve(request_path);
  if (answer.status != 200) return send_error(answer.status);
  send_response(200);
  send_header_lines(answer.file->header_fields);
  end_headers();
  const CachedStaticFile& file = *answer.file;
  write_shared(std::shared_ptr<const std::string>(std::move(answer.file), &file.content));
}

}  // namespace quorvane
