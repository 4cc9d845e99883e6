#pragma once
#include <string_view>

namespace quorvane {

// True when a Host header value names this machine by a loopback name:
// "localhost", "127.0.0.1" or "[::1]", any case, with anything after it.
bool is_local_host(std::string_view host_header);

// True when an Origin header value is a page served from this machine over
// http: "http://127.0.0.1", "http://localhost" or "http://[::1]", with or
// without a port. "null" and every other origin are false.
bool is_loopback_origin(std::string_view origin);

// The path component of a request target: the query, fragment, last-segment
// parameters and, for an absolute target, its scheme and authority removed.
// Not percent-decoded.
std::string_view request_path(std::string_view target);

}  // namespace quorvane
