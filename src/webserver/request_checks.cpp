#include "webserver/request_checks.h"

#include <algorithm>
#include <limits>
#include <string>

#include "common/ascii.h"

namespace quorvane {
namespace {

bool is_loopback_name(std::string_view host) {
  return equals_ignoring_case(host, "localhost") || host == "127.0.0.1" || host == "::1";
}

// One to five digits naming a port, 0 to 65535.
std::optional<unsigned> port_number(std::string_view text) {
  if (text.empty() || text.size() > 5 || !std::all_of(text.begin(), text.end(), is_ascii_digit)) return std::nullopt;
  unsigned port = 0;
  for (const char c : text) port = port * 10 + static_cast<unsigned>(c - '0');
  if (port > 65535) return std::nullopt;
  return port;
}

// ":" and a port.
bool is_port_suffix(std::string_view text) { return text.starts_with(':') && port_number(text.substr(1)); }

}  // namespace

bool is_local_host(std::string_view host_header) {
  std::string_view rest;
  if (!host_header.starts_with('[')) {
    const std::string_view name = host_header.substr(0, host_header.find(':'));
    if (!is_loopback_name(name)) return false;
    rest = host_header.substr(name.size());
  } else {
    const std::size_t close = host_header.find(']');
    if (close == std::string_view::npos || host_header.substr(1, close - 1) != "::1") return false;
    rest = host_header.substr(close + 1);
  }
  // After the name only a port may follow: "localhost:evil.com" names another host.
  return rest.empty() || is_port_suffix(rest);
}

bool is_loopback_origin(std::string_view origin) { return loopback_origin_port(origin).has_value(); }

bool is_json_content_type(std::string_view content_type) {
  std::string_view media_type = content_type.substr(0, content_type.find(';'));
  while (!media_type.empty() && (media_type.back() == ' ' || media_type.back() == '\t')) media_type.remove_suffix(1);
  while (!media_type.empty() && (media_type.front() == ' ' || media_type.front() == '\t')) media_type.remove_prefix(1);
  return equals_ignoring_case(media_type, "application/json");
}

std::optional<unsigned> loopback_origin_port(std::string_view origin) {
  constexpr std::string_view scheme = "http://";
  if (origin.size() < scheme.size() || !equals_ignoring_case(origin.substr(0, 7), scheme)) {
    return std::nullopt;
  }
  origin.remove_prefix(scheme.size());
  std::string_view host;
  const bool bracketed = origin.starts_with('[');
  if (bracketed) {
    const std::size_t close = origin.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = origin.substr(1, close - 1);
    origin.remove_prefix(close + 1);
  } else {
    host = origin.substr(0, origin.find(':'));
    origin.remove_prefix(host.size());
  }
  // Only the IPv6 literal is written in brackets.
  if (!is_loopback_name(host) || (host == "::1") != bracketed) return std::nullopt;
  if (origin.empty()) return 80;
  if (origin.front() != ':') return std::nullopt;
  return port_number(origin.substr(1));
}

std::optional<long long> parse_content_length(std::string_view value) {
  if (value.empty() || !std::all_of(value.begin(), value.end(), is_ascii_digit)) return std::nullopt;
  constexpr long long limit = std::numeric_limits<long long>::max();
  long long length = 0;
  for (const char c : value) {
    const int digit = c - '0';
    if (length > (limit - digit) / 10) return limit;
    length = length * 10 + digit;
  }
  return length;
}

std::string_view request_path(std::string_view target) {
  target = target.substr(0, target.find_first_of("?#"));
  // A scheme: a letter, then letters, digits, "+", "-" or ".", then ":".
  const std::size_t colon = target.find(':');
  if (colon != std::string_view::npos && colon > 0 &&
      ((target[0] >= 'a' && target[0] <= 'z') || (target[0] >= 'A' && target[0] <= 'Z')) &&
      std::all_of(target.begin(), target.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_ascii_digit(c) || c == '+' ||
               c == '-' || c == '.';
      })) {
    target.remove_prefix(colon + 1);
  }
  if (target.starts_with("//")) {
    const std::size_t slash = target.find('/', 2);
    target.remove_prefix(slash == std::string_view::npos ? target.size() : slash);
  }
  const std::size_t last_slash = target.rfind('/');
  const std::size_t semicolon =
      target.find(';', last_slash == std::string_view::npos ? 0 : last_slash);
  return target.substr(0, semicolon);
}

}  // namespace quorvane
