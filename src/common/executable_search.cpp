#include "common/executable_search.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>

namespace quorvane {
namespace {

#ifdef __APPLE__
constexpr std::array<std::string_view, 2> USUAL_PREFIXES = {"/opt/homebrew/bin", "/usr/local/bin"};
#else
constexpr std::array<std::string_view, 0> USUAL_PREFIXES = {};
#endif

bool is_executable_file(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::optional<std::filesystem::path> find_executable(std::string_view name,
                                                     std::string_view path_variable) {
  const auto try_folder = [&](std::string_view folder) -> std::optional<std::filesystem::path> {
    // An empty entry means the working directory, which must play no part here.
    if (folder.empty()) return std::nullopt;
    std::string candidate(folder);
    candidate += '/';
    candidate += name;
    if (is_executable_file(candidate)) return std::filesystem::path(candidate);
    return std::nullopt;
  };
  while (true) {
    const std::size_t colon = path_variable.find(':');
    if (auto found = try_folder(path_variable.substr(0, colon))) return found;
    if (colon == std::string_view::npos) break;
    path_variable.remove_prefix(colon + 1);
  }
  for (const std::string_view prefix : USUAL_PREFIXES) {
    if (auto found = try_folder(prefix)) return found;
  }
  return std::nullopt;
}

}  // namespace quorvane
