// Any bytes as the start of a request: finding the head's end and parsing it
// must give a head or an error status, never a crash or a read out of bounds.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "webserver/http/request_head.h"
#include "webserver/request_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto end = quorvane::http::find_head_end(bytes, size / 2);
  const auto parsed = quorvane::http::parse_request_head(end ? bytes.substr(0, *end) : bytes);
  if (parsed.status == 0) {
    (void)quorvane::request_path(parsed.head.target);
    if (const auto host = parsed.head.headers.get("Host")) (void)quorvane::is_local_host(*host);
    if (const auto origin = parsed.head.headers.get("Origin")) (void)quorvane::loopback_origin_port(*origin);
  }
  (void)quorvane::http::status_for_oversized_head(bytes);
  return 0;
}
