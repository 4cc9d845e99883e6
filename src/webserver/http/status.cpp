/*
 * Supplies the fixed pieces of an HTTP response: the phrase for a status, a small HTML error page
 * built from it, and the current date. The first two depend only on their argument; the date keeps
 * a per-thread cache, so threads share no mutable state here and need no lock.
 */
#include "webserver/http/status.h"

#include <cstdio>
#include <ctime>

namespace quorvane::http {

std::string_view reason_phrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    // An unlisted status is not an error: it gives an empty phrase, so error_page(418) has the
    // title 418 followed by a space.
    default: return "";
  }
}

std::string error_page(int status) {
  const std::string title = std::to_string(status) + " " + std::string(reason_phrase(status));
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + title +
         "</title>\n</head>\n<body>\n<h1>" + title + "</h1>\n</body>\n</html>\n";
}

std::string http_date_now() {
  static constexpr const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Formatted once a second per thread: every response carries it.
  thread_local std::time_t formatted_second = -1;
  thread_local std::string formatted;
  const std::time_t now = std::time(nullptr);
  if (now == formatted_second) return formatted;
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[40];
  // Names come from the tables above rather than from strftime, whose names follow the locale. A
  // tm_wday of 0 is Sunday, a tm_mon of 0 is January, and a tm_year of 124 prints as 2024.
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[utc.tm_wday],
                utc.tm_mday, months[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min,
                utc.tm_sec);
  formatted = text;
  // Set only after the text is stored, so if that assignment throws, the next call formats again.
  formatted_second = now;
  return formatted;
}

}  // namespace quorvane::http
