#include "webserver/quorvane_handler.h"

#include <array>

#include "api/routes.h"
#include "common/ascii.h"
#include "common/sentences.h"
#include "common/utf8.h"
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

}  // namespace

void QuorvaneHandler::end_headers() {
  send_header_lines(security_header_lines());
  http::RequestHandler::end_headers();
}

bool QuorvaneHandler::is_local_request() const {
  return is_local_host(request().headers.get("Host").value_or(""));
}

bool QuorvaneHandler::is_own_origin() const {
  // A browser sends one Origin; a second one may be anybody's.
  if (request().headers.count("Origin") > 1) return false;
  const auto origin = request().headers.get("Origin");
  if (!origin) return true;
  const auto port = loopback_origin_port(*origin);
  return port && port == local_port();
}

void QuorvaneHandler::send(const Response& response) {
  std::shared_ptr<const std::string> body =
      response.text ? response.text : std::make_shared<const std::string>(to_json_text(response.body));
  send_response(response.status);
  send_header("Content-Type", "application/json; charset=utf-8");
  send_header("Content-Length", std::to_string(body->size()));
  end_headers();
  write_shared(std::move(body));  // held, not copied, until the client has read it
}

Json QuorvaneHandler::read_json() {
  // Digits only: "+38" or "-1" is not a length another server would read alike.
  const auto length = parse_content_length(request().headers.get("Content-Length").value_or("0"));
  if (!length) throw FailureError(sentences::INVALID_REQUEST);
  if (*length <= 0 || *length > MAX_BODY_BYTES) throw FailureError(sentences::INVALID_REQUEST_SIZE);
  const std::string body = read_body(static_cast<std::size_t>(*length));
  // A body cut short (the client half-closed) is not the request that was meant.
  if (body.size() != static_cast<std::size_t>(*length) || !is_valid_utf8(body)) {
    throw FailureError(sentences::INVALID_REQUEST);
  }
  Json value = parse_json_strict(body);  // nested past MAX_JSON_DEPTH: discarded
  if (!value.is_object()) throw FailureError(sentences::INVALID_REQUEST);
  return value;
}

void QuorvaneHandler::do_GET() {
  if (!is_local_request()) return send_error(403);
  const std::string_view path = request_path(request().target);
  const Route* route = find_route(Route::Method::Get, path);
  if (route == nullptr) return send_static(path);
  send(answer_guarded([&] { return route->answer(Request{request().target, path, Json()}, context_.services); },
                      context_.services.locations.PACKAGED));
}

void QuorvaneHandler::do_POST() {
  // A page of another site, or of another server on this machine, may make
  // the user's browser post here; its Origin gives it away. A form can post
  // without an Origin check by the browser only as text or form data, so
  // routes demand JSON. Refused before the body is read, like a foreign Host.
  if (!is_local_request() || !is_own_origin()) return send_error(403);
  const std::string_view target = request().target;
  const Route* route = find_route(Route::Method::Post, target);
  if (route == nullptr) return send(failure_response(sentences::NOT_FOUND));
  const auto content_type = request().headers.get("Content-Type");
  const bool json = content_type && is_json_content_type(*content_type);
  if (route->body == Route::Body::Json ? !json : (content_type && !json)) return send_error(403);
  send(answer_guarded([&] {
    Request exchange{target, request_path(target), Json()};
    if (route->body == Route::Body::Json) exchange.body = read_json();
    return route->answer(exchange, context_.services);
  }, context_.services.locations.PACKAGED));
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
