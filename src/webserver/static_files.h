#pragma once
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

// QuorvaneHandler::serve_static, the GET of any path outside the API, lives
// in static_files.cpp.

}  // namespace quorvane
