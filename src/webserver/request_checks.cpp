#include "webserver/request_checks.h"

#include <algorithm>
#include <limits>

namespace quorvane {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return lower(x) == lower(y); });
}

bool is_ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_loopback_name(std::string_view host) {
  return equals_ignoring_case(host, "localhost") || host == "127.0.0.1" || host == "::1";
}

}  // namespace

bool is_local_host(std::string_view host_header) {
  std::string_view host = host_header.substr(0, host_header.find(':'));
  if (host_header.starts_with('[')) {
    const std::size_t close = host_header.find(']');
    if (close != std::string_view::npos) host = host_header.substr(1, close - 1);
  }
  return is_loopback_name(host);
}

bool is_loopback_origin(std::string_view origin) {
  constexpr std::string_view scheme = "http://";
  if (origin.size() < scheme.size() || !equals_ignoring_case(origin.substr(0, 7), scheme)) {
    return false;
  }
  origin.remove_prefix(scheme.size());
  std::string_view host;
  const bool bracketed = origin.starts_with('[');
  if (bracketed) {
    const std::size_t close = origin.find(']');
    if (close == std::string_view::npos) return false;
    host = origin.substr(1, close - 1);
    origin.remove_prefix(close + 1);
  } else {
    host = origin.substr(0, origin.find(':'));
    origin.remove_prefix(host.size());
  }
  // Only the IPv6 literal is written in brackets.
  if (!is_loopback_name(host) || (host == "::1") != bracketed) return false;
  if (origin.empty()) return true;
  if (origin.front() != ':') return false;
  origin.remove_prefix(1);
  return !origin.empty() && origin.size() <= 5 && std::all_of(origin.begin(), origin.end(), is_digit);
}

std::optional<long long> parse_whole_number(std::string_view text) {
  while (!text.empty() && is_ascii_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_ascii_space(text.back())) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || !std::all_of(text.begin(), text.end(), is_digit)) return std::nullopt;
  constexpr long long limit = std::numeric_limits<long long>::max();
  long long value = 0;
  for (const char c : text) {
    const int digit = c - '0';
    if (value > (limit - digit) / 10) return negative ? -limit : limit;
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

std::string_view request_path(std::string_view target) {
  target = target.substr(0, target.find_first_of("?#"));
  // A scheme: a letter, then letters, digits, "+", "-" or ".", then ":".
  const std::size_t colon = target.find(':');
  if (colon != std::string_view::npos && colon > 0 &&
      ((target[0] >= 'a' && target[0] <= 'z') || (target[0] >= 'A' && target[0] <= 'Z')) &&
      std::all_of(target.begin(), target.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '+' ||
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
