/*
 * Turns a request path into a file below the web root, with its content type, or into an error
 * status. serve_static decodes the name, resolves it together with the root, and reads the file
 * only after the containment and regular-file checks. relative_name is also the cache's key, so a
 * change to its decoding changes both.
 */
#include "webserver/static_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>

#include "common/ascii.h"
#include "common/file_reading.h"
#include "common/path_resolution.h"
#include "common/utf8.h"

namespace quorvane {
namespace {

// Extensions are written in lower case with their point, since the lookup lowers the file's
// extension first. The array size must grow with each added row.
constexpr std::array<std::pair<std::string_view, std::string_view>, 17> MIME_TYPES = {{
    {".html", "text/html"},        {".htm", "text/html"},         {".js", "text/javascript"},
    {".mjs", "text/javascript"},   {".css", "text/css"},          {".svg", "image/svg+xml"},
    {".png", "image/png"},         {".jpg", "image/jpeg"},        {".jpeg", "image/jpeg"},
    {".gif", "image/gif"},         {".webp", "image/webp"},       {".ico", "image/vnd.microsoft.icon"},
    {".json", "application/json"}, {".woff", "font/woff"},        {".woff2", "font/woff2"},
    {".txt", "text/plain"},        {".map", "application/json"},
}};

}  // namespace

std::string relative_name(std::string_view request_path) {
  // Only the exact path "/" means the index; "//" gives an empty name.
  if (request_path == "/") return "index.html";
  std::string decoded;
  decoded.reserve(request_path.size());
  for (std::size_t i = 0; i < request_path.size(); ++i) {
    // Decodes once, and only a "%" with two hex digits after it: "%41" gives 4 * 16 + 1 = 65, "A",
    // while "%252e" gives "%2e".
    if (request_path[i] == '%' && i + 2 < request_path.size() && hex_value(request_path[i + 1]) >= 0 &&
        hex_value(request_path[i + 2]) >= 0) {
      decoded += static_cast<char>(hex_value(request_path[i + 1]) * 16 + hex_value(request_path[i + 2]));
      i += 2;
    } else {
      decoded += request_path[i];
    }
  }
  std::string name = is_valid_utf8(decoded) ? std::move(decoded) : repair_utf8(decoded);
  // Stripped after decoding, so a leading "%2F" goes too.
  name.erase(0, name.find_first_not_of('/'));  // npos: all slashes, all erased
  return name;
}

std::string content_type_for(std::string_view file_name) {
  const std::size_t dot = file_name.rfind('.');
  // No extension, or only leading points (".hidden").
  if (dot == std::string_view::npos || file_name.find_first_not_of('.') > dot) {
    return "application/octet-stream";
  }
  // Only the last extension counts: "a.tar.gz" gives ".gz", which has no row.
  const std::string_view extension = file_name.substr(dot);
  const std::string lowered = to_lower_ascii(extension);
  const auto found = std::find_if(MIME_TYPES.begin(), MIME_TYPES.end(),
                                  [&](const auto& row) { return row.first == lowered; });
  if (found == MIME_TYPES.end()) return "application/octet-stream";
  std::string type(found->second);
  // Compares the extension as written, not lowered: "A.JS" gets "text/javascript" without a
  // charset.
  if (extension == ".js" || extension == ".css" || extension == ".svg" || extension == ".html") {
    type += "; charset=utf-8";
  }
  return type;
}

StaticFile serve_static(const std::filesystem::path& web_root, std::string_view request_path) {
  const std::string name = relative_name(request_path);
  // "%00" decodes to a NUL, at which the C path given to stat would end.
  if (name.find('\0') != std::string::npos) return {.status = 404};
  const auto root = resolve_path(web_root.string());
  const auto target = resolve_path(web_root.string() + "/" + name);
  if (!root || !target) return {.status = 404};
  // Compared after resolution, so "..", encoded or not, is judged by where it leads.
  if (!is_within(*target, *root)) return {.status = 403};
  struct stat info {};
  if (::stat(target->c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return {.status = 404};
  auto content = read_whole_file(*target);
  if (!content) return {.status = 404};  // vanished or unreadable since the checks
  // The type follows the resolved file's name, not the requested one: a link "a.txt" to "b.js" is
  // sent as JavaScript.
  return {.status = 200, .content_type = content_type_for(target->filename().string()),
          .content = std::move(*content)};
}

}  // namespace quorvane
