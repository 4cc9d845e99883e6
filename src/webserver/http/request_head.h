#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvane::http {

// Header fields in arrival order; names compare without regard to case.
class Headers {
 public:
  void add(std::string name, std::string value);
  // The value of the first field named `name`, if any.
  std::optional<std::string_view> get(std::string_view name) const;
  // How many fields are named `name`.
  std::size_t count(std::string_view name) const;
  std::size_t size() const { return fields_.size(); }

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

struct RequestHead {
  std::string method;
  std::string target;   // exactly as received
  std::string version;  // "HTTP/1.0", "HTTP/1.1"
  Headers headers;
};

// Bounds on what a client may send before its body.
inline constexpr std::size_t MAX_REQUEST_LINE = 8190;
inline constexpr std::size_t MAX_HEADER_LINE = 8190;
inline constexpr std::size_t MAX_HEADER_FIELDS = 100;
inline constexpr std::size_t MAX_HEAD_BYTES = 65536;

// Where the head (request line and header block) ends in `buffer`: the index
// just past its closing blank line, or nothing while it is incomplete. Lines
// end with CRLF or a bare LF. Only bytes from `from` on are looked at again,
// so a caller that feeds a growing buffer does not re-scan it.
std::optional<std::size_t> find_head_end(std::string_view buffer, std::size_t from);

// How much of a request head a growing buffer holds.
struct HeadScan {
  enum class State { Incomplete, Complete, Oversized } state;
  std::size_t end = 0;  // with Complete: the index just past the head
};

// Scans `buffer`, of which the first `scanned` bytes were scanned before.
// Complete once the head ends within MAX_HEAD_BYTES; Oversized once more than
// MAX_HEAD_BYTES arrived without such an end, so a reader never needs more
// than MAX_HEAD_BYTES + 1 bytes to decide.
HeadScan scan_head(std::string_view buffer, std::size_t scanned);

struct HeadParse {
  int status = 0;  // 0 when the head is good, else the 4xx/5xx status to answer
  RequestHead head;
};

// Parses a complete head (as delimited by find_head_end). Pure and total: any
// byte string gives either a head or an error status. A Transfer-Encoding
// field, whatever its value, is refused: bodies are framed by length only.
HeadParse parse_request_head(std::string_view head);

// The status to answer when the head did not end within MAX_HEAD_BYTES.
int status_for_oversized_head(std::string_view buffer);

}  // namespace quorvane::http
