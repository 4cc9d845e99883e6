#include "webserver/static_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>

#include "common/path_resolution.h"
#include "common/utf8.h"
#include "shell/locations.h"
#include "webserver/quorvane_handler.h"

namespace quorvane {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 17> MIME_TYPES = {{
    {".html", "text/html"},        {".htm", "text/html"},         {".js", "text/javascript"},
    {".mjs", "text/javascript"},   {".css", "text/css"},          {".svg", "image/svg+xml"},
    {".png", "image/png"},         {".jpg", "image/jpeg"},        {".jpeg", "image/jpeg"},
    {".gif", "image/gif"},         {".webp", "image/webp"},       {".ico", "image/vnd.microsoft.icon"},
    {".json", "application/json"}, {".woff", "font/woff"},        {".woff2", "font/woff2"},
    {".txt", "text/plain"},        {".map", "application/json"},
}};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return out;
}

// The whole of a regular file, or nothing when it cannot be read.
std::optional<std::string> read_whole_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string content;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && info.st_size > 0) content.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    content.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return content;
}

}  // namespace

std::string relative_name(std::string_view request_path) {
  if (request_path == "/") return "index.html";
  std::string decoded;
  decoded.reserve(request_path.size());
  for (std::size_t i = 0; i < request_path.size(); ++i) {
    if (request_path[i] == '%' && i + 2 < request_path.size() && hex_value(request_path[i + 1]) >= 0 &&
        hex_value(request_path[i + 2]) >= 0) {
      decoded += static_cast<char>(hex_value(request_path[i + 1]) * 16 + hex_value(request_path[i + 2]));
      i += 2;
    } else {
      decoded += request_path[i];
    }
  }
  std::string name = is_valid_utf8(decoded) ? std::move(decoded) : repair_utf8(decoded);
  name.erase(0, name.find_first_not_of('/'));  // npos: all slashes, all erased
  return name;
}

std::string content_type_for(std::string_view file_name) {
  const std::size_t dot = file_name.rfind('.');
  // No extension, or only leading points (".hidden").
  if (dot == std::string_view::npos || file_name.find_first_not_of('.') > dot) {
    return "application/octet-stream";
  }
  const std::string_view extension = file_name.substr(dot);
  const std::string lowered = lower_ascii(extension);
  const auto found = std::find_if(MIME_TYPES.begin(), MIME_TYPES.end(),
                                  [&](const auto& row) { return row.first == lowered; });
  if (found == MIME_TYPES.end()) return "application/octet-stream";
  std::string type(found->second);
  if (extension == ".js" || extension == ".css" || extension == ".svg" || extension == ".html") {
    type += "; charset=utf-8";
  }
  return type;
}

void QuorvaneHandler::serve_static(std::string_view request_path) {
  const std::string name = relative_name(request_path);
  if (name.find('\0') != std::string::npos) return send_error(404);
  const auto root = resolve_path(locations().WEB_ROOT.string());
  const auto target = resolve_path(locations().WEB_ROOT.string() + "/" + name);
  if (!root || !target) return send_error(404);
  if (!is_within(*target, *root)) return send_error(403);
  struct stat info {};
  if (::stat(target->c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return send_error(404);
  auto content = read_whole_file(target->string());
  if (!content) return send_error(404);  // vanished or unreadable since the checks

  send_response(200);
  send_header("Content-Type", content_type_for(target->filename().string()));
  send_header("Content-Length", std::to_string(content->size()));
  end_headers();
  write_moved(std::move(*content));
}

}  // namespace quorvane
