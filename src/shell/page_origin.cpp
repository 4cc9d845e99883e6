#include "shell/page_origin.h"

#include "common/ascii.h"

namespace quorvane {
namespace {

constexpr std::size_t MAX_ADDRESS = 8192;


bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<PageOrigin> page_origin(std::string_view address) {
  if (address.size() > MAX_ADDRESS) return std::nullopt;
  const std::size_t colon = address.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  PageOrigin origin;
  origin.scheme = to_lower_ascii(address.substr(0, colon));
  if (origin.scheme == "http") {
    origin.port = 80;
  } else if (origin.scheme == "https") {
    origin.port = 443;
  } else {
    return std::nullopt;
  }
  std::string_view rest = address.substr(colon + 1);
  if (rest.substr(0, 2) != "//") return std::nullopt;
  rest.remove_prefix(2);
  // Browsers end the authority at a backslash too in http(s) addresses.
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#\\"));
  if (authority.find('@') != std::string_view::npos) return std::nullopt;
  std::string_view host = authority;
  std::string_view port;
  if (!host.empty() && host.front() == '[') {
    const std::size_t close = host.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    port = host.substr(close + 1);
    host = host.substr(0, close + 1);
    if (!port.empty() && port.front() != ':') return std::nullopt;
  } else if (const std::size_t last = host.rfind(':'); last != std::string_view::npos) {
    port = host.substr(last);
    host = host.substr(0, last);
  }
  if (host.empty()) return std::nullopt;
  for (const char c : host) {
    // Control characters, spaces and percent signs make no host we compare.
    if (static_cast<unsigned char>(c) <= ' ' || c == '%' || c == 0x7f) return std::nullopt;
  }
  origin.host = to_lower_ascii(host);
  if (!port.empty()) {
    port.remove_prefix(1);  // the ':'
    if (!port.empty()) {    // "host:" keeps the default port
      if (port.size() > 5) return std::nullopt;
      int number = 0;
      for (const char c : port) {
        if (!is_digit(c)) return std::nullopt;
        number = number * 10 + (c - '0');
      }
      if (number > 65535) return std::nullopt;
      origin.port = number;
    }
  }
  return origin;
}

bool is_own_page(std::string_view own, std::string_view address) {
  const auto mine = page_origin(own);
  const auto theirs = page_origin(address);
  return mine && theirs && *mine == *theirs;
}

NavigationStep navigation_step(std::string_view own, std::string_view address) {
  if (is_own_page(own, address)) return NavigationStep::Allow;
  if (page_origin(address)) return NavigationStep::OpenInBrowser;
  return NavigationStep::Refuse;
}

}  // namespace quorvane
