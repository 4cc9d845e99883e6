#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/platform.h"

namespace quorvane {

// Where the application keeps its files: absolute paths, computed once by
// the launcher and handed to what needs them. Nothing here creates a folder.
struct Locations {
  std::filesystem::path PROJECT_ROOT;  // holds the web and bin folders
  std::filesystem::path WEB_ROOT;
  std::filesystem::path DOWNLOAD_DIR;
  std::filesystem::path SUPPORT_DIR;
  std::filesystem::path CACHE_DIR;
  std::filesystem::path HISTORY_FILE;
  std::filesystem::path SETTINGS_FILE;  // the choices kept across runs, beside the history
  std::filesystem::path JOBS_FILE;      // the downloads a stop must not lose, beside the history
  std::filesystem::path RUNTIME_DIR;  // the engine and helpers Quorvane installs itself
  std::filesystem::path HOME;
  // Run from an installed package or the app bundle, not the source tree:
  // there is no start.command to point at.
  bool PACKAGED = false;
};

// HOME when it is set and not empty, else the account's home folder.
std::filesystem::path home_folder();

// The folder that holds the application's web and bin folders. The macOS app
// bundle finds them in its Contents/Resources, an installed copy
// (PREFIX/bin/quorvane) in PREFIX/share/quorvane; otherwise they are the
// source folder fixed at build time, with its links resolved.
// The working directory plays no part.
std::filesystem::path find_project_root(const std::optional<std::filesystem::path>& executable,
                                        const std::filesystem::path& build_source_root);

// True for an app bundle's Contents/Resources or an installed PREFIX/share/quorvane.
bool is_packaged_root(const std::filesystem::path& project_root);

// What the folders depend on beyond the project's: passed in, so that
// computing them reads nothing process-wide. An XDG value that is empty or
// relative counts as unset, as the base-directory rules say; macOS reads none.
struct FolderEnvironment {
  std::filesystem::path home;
  Platform platform = THIS_PLATFORM;
  std::string xdg_data_home{};
  std::string xdg_cache_home{};
  std::string xdg_config_home{};  // where user-dirs.dirs names the download folder
};

// This process's: home_folder() and its XDG variables.
FolderEnvironment this_process_environment();

// macOS: ~/Library/Application Support/Quorvane, ~/Library/Caches/Quorvane
// and ~/Downloads/Quorvane. Linux: $XDG_DATA_HOME/quorvane (~/.local/share),
// $XDG_CACHE_HOME/quorvane (~/.cache) and a Quorvane folder in the download
// folder user-dirs.dirs names (~/Downloads without one). Reads that file only.
Locations compute_locations(const std::filesystem::path& project_root, const FolderEnvironment& environment);

// This system's folders under `home`, as if no XDG variable were set.
Locations compute_locations(const std::filesystem::path& project_root,
                            const std::filesystem::path& home);

// The download folder in the text of a user-dirs.dirs: the last line
// XDG_DOWNLOAD_DIR="$HOME/..." or XDG_DOWNLOAD_DIR="/...", as xdg-user-dir
// reads it (a backslash keeps the next character). Other lines are skipped.
std::optional<std::filesystem::path> download_folder_in_user_dirs(std::string_view text,
                                                                  const std::filesystem::path& home);

}  // namespace quorvane
