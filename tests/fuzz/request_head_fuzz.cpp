// Any bytes as the start of a request: finding the head's end and parsing it
// must give a head or an error status, never a crash or a read out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "webserver/http/request_head.h"
#include "webserver/request_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto end = quorvane::http::find_head_end(bytes, size / 2);
  // A scan resumed after a first half that held no head finds what one scan
  // from the start finds: the reader of a growing buffer relies on it.
  using quorvane::http::HeadScan;
  if (quorvane::http::scan_head(bytes.substr(0, size / 2), 0).state == HeadScan::State::Incomplete) {
    const HeadScan whole = quorvane::http::scan_head(bytes, 0);
    const HeadScan resumed = quorvane::http::scan_head(bytes, size / 2);
    if (resumed.state != whole.state || resumed.end != whole.end || whole.end > size) std::abort();
  }
  const auto parsed = quorvane::http::parse_request_head(end ? bytes.substr(0, *end) : bytes);
  if (parsed.status == 0) {
    (void)quorvane::request_path(parsed.head.target);
    if (const auto host = parsed.head.headers.get("Host")) (void)quorvane::is_local_host(*host);
    if (const auto origin = parsed.head.headers.get("Origin")) (void)quorvane::loopback_origin_port(*origin);
    if (const auto length = parsed.head.headers.get("Content-Length")) {
      const auto value = quorvane::parse_content_length(*length);
      if (value && *value < 0) std::abort();
    }
  }
  (void)quorvane::http::status_for_oversized_head(bytes);
  return 0;
}
