#include "common/locations.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace quorvane {
namespace {

bool is_folder(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

}  // namespace

std::filesystem::path home_folder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    return std::filesystem::absolute(home);
  }
  if (const passwd* account = ::getpwuid(::getuid()); account != nullptr && account->pw_dir) {
    return account->pw_dir;
  }
  return "/";
}

std::filesystem::path find_project_root(const std::optional<std::filesystem::path>& executable,
                                        const std::filesystem::path& build_source_root) {
  if (executable) {
    const auto above = executable->parent_path().parent_path();
    // The macOS app bundle: Quorvane.app/Contents/MacOS/Quorvane beside Contents/Resources.
    if (executable->parent_path().filename() == "MacOS" && above.filename() == "Contents" &&
        is_folder(above / "Resources" / "web")) {
      return above / "Resources";
    }
    const auto installed = above / "share" / "quorvane";
    if (is_folder(installed / "web")) return installed;
  }
  std::error_code error;
  auto resolved = std::filesystem::canonical(build_source_root, error);
  return error ? build_source_root : resolved;
}

bool is_packaged_root(const std::filesystem::path& project_root) {
  const auto name = project_root.filename();
  const auto parent = project_root.parent_path();
  return (name == "Resources" && parent.filename() == "Contents") ||
         (name == "quorvane" && parent.filename() == "share");
}

Locations compute_locations(const std::filesystem::path& project_root,
                            const std::filesystem::path& home) {
  Locations result;
  result.PROJECT_ROOT = project_root;
  result.PACKAGED = is_packaged_root(project_root);
  result.WEB_ROOT = project_root / "web";
  result.DOWNLOAD_DIR = home / "Downloads" / "Quorvane";
  result.SUPPORT_DIR = home / "Library" / "Application Support" / "Quorvane";
  result.CACHE_DIR = home / "Library" / "Caches" / "Quorvane";
  result.HISTORY_FILE = result.SUPPORT_DIR / "history.json";
  result.SETTINGS_FILE = result.SUPPORT_DIR / "settings.json";
  result.JOBS_FILE = result.SUPPORT_DIR / "jobs.json";
  result.RUNTIME_DIR = result.SUPPORT_DIR / "runtime";
  result.HOME = home;
  return result;
}

}  // namespace quorvane
