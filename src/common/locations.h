#pragma once
#include <filesystem>
#include <optional>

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

Locations compute_locations(const std::filesystem::path& project_root,
                            const std::filesystem::path& home);

}  // namespace quorvane
