#pragma once
#include <optional>
#include <string_view>

namespace quorvane {

// True when a Host header value names this machine by a loopback name:
// "localhost" (any case) or "127.0.0.1", with anything after a colon, or
// "[::1]", alone or with a numeric port. Only the IPv6 literal is bracketed.
bool is_local_host(std::string_view host_header);

// True when an Origin header value is a page served from this machine over
// http: "http://127.0.0.1", "http://localhost" or "http://[::1]", with or
// without a port. "null" and every other origin are false.
bool is_loopback_origin(std::string_view origin);

// The port of such an origin (80 when it names none); nothing for any other
// origin. A page of this server has exactly this server's port.
std::optional<unsigned> loopback_origin_port(std::string_view origin);

// True when a Content-Type value names JSON: "application/json" in any case,
// parameters such as "; charset=utf-8" allowed.
bool is_json_content_type(std::string_view content_type);

// The value of a Content-Length header: decimal digits only, no sign and no
// blanks (the head parser has trimmed those around the value). Lengths past
// the range of long long read as its maximum, so that a caller's upper bound
// refuses them as too large rather than as malformed.
std::optional<long long> parse_content_length(std::string_view value);

// The path component of a request target: the query, fragment, last-segment
// parameters and, for an absolute target, its scheme and authority removed.
// Not percent-decoded.
std::string_view request_path(std::string_view target);

}  // namespace quorvane
