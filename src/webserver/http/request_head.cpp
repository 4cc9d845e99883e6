#include "webserver/http/request_head.h"

#include <algorithm>

#include "common/ascii.h"

namespace quorvane::http {
namespace {

bool is_token_char(char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_token(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), is_token_char);
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// Splits off the next line; the line excludes its CRLF or LF.
std::string_view next_line(std::string_view& rest) {
  const std::size_t lf = rest.find('\n');
  std::string_view line = rest.substr(0, lf);
  rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// "HTTP/" digits "." digits; yields the major version.
std::optional<int> http_major_version(std::string_view version) {
  if (!version.starts_with("HTTP/")) return std::nullopt;
  version.remove_prefix(5);
  const std::size_t dot = version.find('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == version.size()) return std::nullopt;
  const auto all_digits = [](std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!all_digits(version.substr(0, dot)) || !all_digits(version.substr(dot + 1)) || dot > 3) {
    return std::nullopt;
  }
  return std::stoi(std::string(version.substr(0, dot)));
}

}  // namespace

void Headers::add(std::string name, std::string value) {
  fields_.emplace_back(std::move(name), std::move(value));
}

std::optional<std::string_view> Headers::get(std::string_view name) const {
  for (const auto& [field, value] : fields_) {
    if (equals_ignoring_case(field, name)) return value;
  }
  return std::nullopt;
}

std::size_t Headers::count(std::string_view name) const {
  return static_cast<std::size_t>(std::count_if(fields_.begin(), fields_.end(), [&](const auto& field) {
    return equals_ignoring_case(field.first, name);
  }));
}

std::optional<std::size_t> find_head_end(std::string_view buffer, std::size_t from) {
  // A blank line is an LF preceded by LF or by CR LF.
  std::size_t i = from > 0 ? from - 1 : 0;
  for (; (i = buffer.find('\n', i)) != std::string_view::npos; ++i) {
    if (i >= 1 && buffer[i - 1] == '\n') return i + 1;
    if (i >= 2 && buffer[i - 1] == '\r' && buffer[i - 2] == '\n') return i + 1;
  }
  return std::nullopt;
}

HeadScan scan_head(std::string_view buffer, std::size_t scanned) {
  const auto end = find_head_end(buffer, scanned);
  if (end && *end <= MAX_HEAD_BYTES) return {HeadScan::State::Complete, *end};
  if (buffer.size() > MAX_HEAD_BYTES) return {HeadScan::State::Oversized, 0};
  return {HeadScan::State::Incomplete, 0};
}

HeadParse parse_request_head(std::string_view text) {
  HeadParse result;
  std::string_view rest = text;
  const std::string_view request_line = next_line(rest);
  if (request_line.size() > MAX_REQUEST_LINE) return {414, {}};

  // Method, target and version, separated by runs of blanks.
  std::vector<std::string_view> words;
  for (std::string_view line = request_line; !line.empty();) {
    line = trim_blanks(line);
    if (line.empty()) break;
    std::size_t end = 0;
    while (end < line.size() && !is_blank(line[end])) ++end;
    words.push_back(line.substr(0, end));
    line.remove_prefix(end);
  }
  if (words.size() != 3 || !is_token(words[0])) return {400, {}};
  for (const char c : words[1]) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return {400, {}};
  }
  const auto major = http_major_version(words[2]);
  if (!major || *major < 1) return {400, {}};
  if (*major >= 2) return {505, {}};
  result.head.method = words[0];
  result.head.target = words[1];
  result.head.version = words[2];

  while (!rest.empty()) {
    const std::string_view line = next_line(rest);
    if (line.empty()) break;  // the blank line that closes the head
    if (line.size() > MAX_HEADER_LINE) return {431, {}};
    if (result.head.headers.size() == MAX_HEADER_FIELDS) return {431, {}};
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || !is_token(line.substr(0, colon))) return {400, {}};
    const std::string_view value = trim_blanks(line.substr(colon + 1));
    for (const char c : value) {
      if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F) return {400, {}};
    }
    const std::string_view name = line.substr(0, colon);
    // Bodies here are read by Content-Length only. A request that frames its
    // body another way would be read differently by us and by whoever wrote
    // it, and the rest of it taken for a second request by a proxy.
    if (equals_ignoring_case(name, "Transfer-Encoding")) return {400, {}};
    // A second Host, or a Content-Length that disagrees with the first, leaves
    // open which one a proxy or this server would act on.
    if (const auto earlier = result.head.headers.get(name)) {
      if (equals_ignoring_case(name, "Host")) return {400, {}};
      if (equals_ignoring_case(name, "Content-Length") && *earlier != value) return {400, {}};
    }
    result.head.headers.add(std::string(name), std::string(value));
  }
  return result;
}

int status_for_oversized_head(std::string_view buffer) {
  const std::size_t lf = buffer.find('\n');
  return lf == std::string_view::npos || lf > MAX_REQUEST_LINE + 1 ? 414 : 431;
}

}  // namespace quorvane::http
