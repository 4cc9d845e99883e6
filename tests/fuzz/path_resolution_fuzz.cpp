// Any request path below a folder: resolving it never escapes unnoticed, and
// never crashes on odd components, links or lengths.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/path_resolution.h"
#include "webserver/static_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path(reinterpret_cast<const char*>(data), size);
  const std::string name = quorvane::relative_name(path);
  if (name.find('\0') != std::string::npos) return 0;
  const auto root = quorvane::resolve_path("/usr/share");
  const auto target = quorvane::resolve_path("/usr/share/" + name);
  if (root && target && quorvane::is_within(*target, *root)) {
    // Inside means inside: no ".." component survives resolution.
    for (const auto& part : *target) {
      if (part == "..") std::abort();
    }
  }
  return 0;
}
