#pragma once
#include <functional>
#include <string_view>

#include "api/exchange.h"
#include "api/services.h"

namespace quorvane {

// One entry of the API's table: a method and a target, what the handler
// must check and read first, and the answer.
struct Route {
  enum class Method { Get, Post } method;
  // GET routes match the request's path, equal or by prefix; POST routes its
  // whole target, equal or, with a suffix, `path`, something, then `suffix`.
  enum class Match { Equals, Prefix, Around } match;
  std::string_view path;
  std::string_view suffix;
  // A JSON body, read and checked by the handler before the route runs; or
  // none, when a Content-Type, if sent, must still name JSON.
  enum class Body { None, Json } body;
  Response (*answer)(const Request&, Services&);

  bool matches(std::string_view path_or_target) const;
};

// The table's first route, in its order, for a GET of `path` or a POST of
// `target`; nothing when the GET is not the API's (a front-end file) or the
// POST is unknown.
const Route* find_route(Route::Method method, std::string_view path_or_target);

// Runs `work` (reading the body, then the route) inside the one catch
// boundary: a failure becomes its JSON answer, anything unexpected a 500.
// An installed copy (`packaged`) words advice about the source folder's
// set-up as its own.
Response answer_guarded(const std::function<Response()>& work, bool packaged = false);

}  // namespace quorvane
