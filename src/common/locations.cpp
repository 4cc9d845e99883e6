#include "common/locations.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "common/file_reading.h"

namespace quorvane {
namespace {

bool is_folder(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

// A real user-dirs.dirs is a few hundred bytes; a larger one is not read.
constexpr std::size_t MAX_USER_DIRS_BYTES = 64 * 1024;

// An XDG variable's folder, or `fallback` when it is unset, empty or relative.
std::filesystem::path xdg_folder(const std::string& value, const std::filesystem::path& fallback) {
  if (value.empty() || value.front() != '/') return fallback;
  return std::filesystem::path(value).lexically_normal();
}

std::string_view skip_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return text;
}

std::optional<std::filesystem::path> download_folder_in_line(std::string_view line, const std::filesystem::path& home) {
  line = skip_blanks(line);
  constexpr std::string_view NAME = "XDG_DOWNLOAD_DIR";
  if (!line.starts_with(NAME)) return std::nullopt;
  line = skip_blanks(line.substr(NAME.size()));
  if (!line.starts_with('=')) return std::nullopt;
  line = skip_blanks(line.substr(1));
  if (!line.starts_with('"')) return std::nullopt;
  line.remove_prefix(1);
  constexpr std::string_view UNDER_HOME = "$HOME/";
  const bool under_home = line.starts_with(UNDER_HOME);
  if (under_home) {
    line.remove_prefix(UNDER_HOME.size());
  } else if (!line.starts_with('/')) {
    return std::nullopt;
  }
  std::string folder;
  for (std::size_t at = 0;; ++at) {
    if (at == line.size()) return std::nullopt;  // no closing quote
    if (line[at] == '"') break;
    if (line[at] == '\\' && at + 1 < line.size()) ++at;
    folder += line[at];
  }
  if (folder.find('\0') != std::string::npos) return std::nullopt;
  return (under_home ? home / folder : std::filesystem::path(folder)).lexically_normal();
}

// The folder finished downloads go to when none is chosen.
std::filesystem::path default_download_folder(const FolderEnvironment& environment) {
  const std::filesystem::path fallback = environment.home / "Downloads";
  if (environment.platform == Platform::MacOS) return fallback / "Quorvane";
  const auto config = xdg_folder(environment.xdg_config_home, environment.home / ".config");
  const auto text = read_whole_file(config / "user-dirs.dirs", MAX_USER_DIRS_BYTES);
  const auto named = text ? download_folder_in_user_dirs(*text, environment.home) : std::nullopt;
  return named.value_or(fallback) / "Quorvane";
}

std::string environment_value(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

std::optional<std::filesystem::path> download_folder_in_user_dirs(std::string_view text,
                                                                  const std::filesystem::path& home) {
  std::optional<std::filesystem::path> found;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (auto folder = download_folder_in_line(line, home)) found = std::move(folder);
  }
  return found;
}

FolderEnvironment this_process_environment() {
  return FolderEnvironment{.home = home_folder(),
                           .platform = THIS_PLATFORM,
                           .xdg_data_home = environment_value("XDG_DATA_HOME"),
                           .xdg_cache_home = environment_value("XDG_CACHE_HOME"),
                           .xdg_config_home = environment_value("XDG_CONFIG_HOME")};
}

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

Locations compute_locations(const std::filesystem::path& project_root, const FolderEnvironment& environment) {
  const std::filesystem::path& home = environment.home;
  Locations result;
  result.PROJECT_ROOT = project_root;
  result.PACKAGED = is_packaged_root(project_root);
  result.WEB_ROOT = project_root / "web";
  result.DOWNLOAD_DIR = default_download_folder(environment);
  if (environment.platform == Platform::MacOS) {
    result.SUPPORT_DIR = home / "Library" / "Application Support" / "Quorvane";
    result.CACHE_DIR = home / "Library" / "Caches" / "Quorvane";
  } else {
    result.SUPPORT_DIR = xdg_folder(environment.xdg_data_home, home / ".local" / "share") / "quorvane";
    result.CACHE_DIR = xdg_folder(environment.xdg_cache_home, home / ".cache") / "quorvane";
  }
  result.HISTORY_FILE = result.SUPPORT_DIR / "history.json";
  result.SETTINGS_FILE = result.SUPPORT_DIR / "settings.json";
  result.JOBS_FILE = result.SUPPORT_DIR / "jobs.json";
  result.RUNTIME_DIR = result.SUPPORT_DIR / "runtime";
  result.HOME = home;
  return result;
}

Locations compute_locations(const std::filesystem::path& project_root,
                            const std::filesystem::path& home) {
  return compute_locations(project_root, FolderEnvironment{.home = home});
}

}  // namespace quorvane
