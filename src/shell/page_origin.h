#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// The origin of an http or https address as a browser compares it: the
// scheme and host in lower case, the port spelled out (80 or 443 when none
// is given). Nothing when the address is no http(s) URL with a host, or
// carries a user name or password (our page never does, and
// "http://127.0.0.1:5179@elsewhere/" is elsewhere).
struct PageOrigin {
  std::string scheme;
  std::string host;  // an IPv6 literal keeps its brackets
  int port = 0;
  bool operator==(const PageOrigin&) const = default;
};
std::optional<PageOrigin> page_origin(std::string_view address);

// True when `address` has the same scheme, host and port as `own` (the
// window's page). No prefix match: port 5179 is not 51790.
bool is_own_page(std::string_view own, std::string_view address);

// What the window does with a link the page follows or opens.
enum class NavigationStep {
  Allow,          // our own page: the web view loads it
  OpenInBrowser,  // another http(s) address: the system's browser gets it
  Refuse,         // anything else (file:, javascript:, data:, damaged addresses)
};
NavigationStep navigation_step(std::string_view own, std::string_view address);

}  // namespace quorvane
