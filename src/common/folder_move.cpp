#include "common/folder_move.h"

#include <cerrno>
#include <cstdio>

#include "common/sentences.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

bool is_folder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

bool anything_at(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() != fs::file_type::not_found;
}

// Across file systems: the copy is made under a name of its own beside `to`,
// so that a copy cut short is never taken for the moved folder.
std::error_code copy_then_remove(const fs::path& from, const fs::path& to) {
  fs::path staging = to;
  staging += ".moving";
  std::error_code error;
  fs::remove_all(staging, error);  // a copy an earlier start left unfinished
  if (error) return error;
  fs::copy(from, staging, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
  if (!error) error = rename_folder(staging, to);
  if (error) {
    std::error_code ignored;  // the copy is ours and incomplete; `from` still holds everything
    fs::remove_all(staging, ignored);
    return error;
  }
  // Everything is in place at `to`: what cannot be removed of `from` is only left behind.
  fs::remove_all(from, error);
  return {};
}

void use_support_folder(Locations& where, const fs::path& folder) {
  where.SUPPORT_DIR = folder;
  where.HISTORY_FILE = folder / where.HISTORY_FILE.filename();
  where.SETTINGS_FILE = folder / where.SETTINGS_FILE.filename();
  where.JOBS_FILE = folder / where.JOBS_FILE.filename();
  where.RUNTIME_DIR = folder / where.RUNTIME_DIR.filename();
}

}  // namespace

std::error_code rename_folder(const fs::path& from, const fs::path& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) return {errno, std::generic_category()};
  return {};
}

FolderMove move_folder_once(const fs::path& from, const fs::path& to, const RenameFolder& rename) {
  if (!is_folder(from) || anything_at(to)) return {};
  std::error_code error;
  fs::create_directories(to.parent_path(), error);
  if (!error) {
    error = rename(from, to);
    if (error == std::errc::cross_device_link) error = copy_then_remove(from, to);
  }
  // Another Quorvane starting at the same moment may have moved it first.
  if (error && !is_folder(from) && is_folder(to)) return {};
  if (error) return {FolderMoveResult::Failed, error.message()};
  return {FolderMoveResult::Moved};
}

SettledLocations move_old_folders(const Locations& fresh, const Locations& old, const RenameFolder& rename) {
  SettledLocations settled{.used = fresh, .said = ""};
  std::string moved, failed;
  const auto move = [&](const fs::path& from, const fs::path& to) {
    const FolderMove outcome = move_folder_once(from, to, rename);
    if (outcome.result == FolderMoveResult::Moved) {
      moved += (moved.empty() ? "" : std::string(sentences::FOLDERS_AND)) + to.string();
    } else if (outcome.result == FolderMoveResult::Failed) {
      failed += std::string(failed.empty() ? "" : " ") + std::string(sentences::NOT_MOVED_START) + from.string() +
                std::string(sentences::NOT_MOVED_TO) + to.string() + " (" + outcome.reason + ")" +
                std::string(sentences::NOT_MOVED_KEEPS) + from.string() + std::string(sentences::NOT_MOVED_END);
    }
    return outcome.result != FolderMoveResult::Failed;
  };
  if (fresh.SUPPORT_DIR != old.SUPPORT_DIR && !move(old.SUPPORT_DIR, fresh.SUPPORT_DIR)) {
    use_support_folder(settled.used, old.SUPPORT_DIR);
  }
  if (fresh.CACHE_DIR != old.CACHE_DIR && !move(old.CACHE_DIR, fresh.CACHE_DIR)) {
    settled.used.CACHE_DIR = old.CACHE_DIR;
  }
  if (!moved.empty()) settled.said = std::string(sentences::MOVED_FILES_TO) + moved + ".";
  if (!failed.empty()) settled.said += (settled.said.empty() ? "" : " ") + failed;
  return settled;
}

Locations start_locations(const std::filesystem::path& project_root) {
  const FolderEnvironment environment = this_process_environment();
  const Locations fresh = compute_locations(project_root, environment);
  if (environment.platform == Platform::MacOS) return fresh;
  FolderEnvironment before = environment;
  before.platform = Platform::MacOS;
  const Locations old = compute_locations(project_root, before);
  const SettledLocations settled = move_old_folders(fresh, old);
  if (!settled.said.empty()) {
    // ~/Library means nothing on Linux: the folders that held only ours go
    // too. A folder that is not empty cannot be removed, and is left be.
    std::error_code ignored;
    std::filesystem::remove(old.SUPPORT_DIR.parent_path(), ignored);
    std::filesystem::remove(old.CACHE_DIR.parent_path(), ignored);
    std::filesystem::remove(old.CACHE_DIR.parent_path().parent_path(), ignored);
    std::printf("%s\n", settled.said.c_str());
    std::fflush(stdout);
  }
  return settled.used;
}

}  // namespace quorvane
