#include "processes/executable_search.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>

namespace quorvane {
namespace {

#ifdef __APPLE__
constexpr std::array<std::string_view, 2> PACKAGE_FOLDERS = {"/opt/homebrew/bin", "/usr/local/bin"};
#else
constexpr std::array<std::string_view, 0> PACKAGE_FOLDERS = {};
#endif

bool is_executable_file(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::vector<std::string> path_folders(std::string_view path_variable) {
  std::vector<std::string> folders;
  while (true) {
    const std::size_t colon = path_variable.find(':');
    const std::string_view folder = path_variable.substr(0, colon);
    // An empty entry means the working directory, which must play no part here.
    if (!folder.empty()) folders.emplace_back(folder);
    if (colon == std::string_view::npos) break;
    path_variable.remove_prefix(colon + 1);
  }
  return folders;
}

std::vector<std::string> executable_search_folders(const std::filesystem::path& runtime_folder,
                                                   std::string_view path_variable,
                                                   const std::filesystem::path& home) {
  std::vector<std::string> folders = {runtime_folder.string()};
  for (std::string& folder : path_folders(path_variable)) folders.push_back(std::move(folder));
  for (const std::string_view folder : PACKAGE_FOLDERS) folders.emplace_back(folder);
  folders.push_back((home / ".local" / "bin").string());
  return folders;
}

std::optional<std::filesystem::path> find_executable(std::string_view name,
                                                     const std::vector<std::string>& folders) {
  for (const std::string& folder : folders) {
    if (folder.empty() || folder.front() != '/') continue;  // relative: the working directory's
    std::string candidate = folder;
    candidate += '/';
    candidate += name;
    if (is_executable_file(candidate)) return std::filesystem::path(candidate);
  }
  return std::nullopt;
}

}  // namespace quorvane
