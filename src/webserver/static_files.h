#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace quorvane {

// The relative name a request path asks for: "index.html" for "/", else the
// path percent-decoded (ill-formed UTF-8 becomes U+FFFD, "+" and a stray "%"
// stay) with its leading slashes removed.
std::string relative_name(std::string_view request_path);

// The Content-Type for a file by its name's extension (case-blind), with
// "; charset=utf-8" for exactly ".html", ".js", ".css" and ".svg".
std::string content_type_for(std::string_view file_name);

// A front-end file to send, or the status of the error page to send instead.
struct StaticFile {
  int status = 200;  // 200, 403 or 404
  std::string content_type{};
  std::string content{};
};

// The GET of any path outside the API: the regular file below `web_root` that
// `request_path` names; 403 when it leads outside the folder (links resolved),
// 404 when there is no such regular file.
StaticFile serve_static(const std::filesystem::path& web_root, std::string_view request_path);

}  // namespace quorvane
