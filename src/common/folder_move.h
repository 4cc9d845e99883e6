#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include "common/locations.h"

namespace quorvane {

// Renames a folder: the system's rename(2) outside the tests, which stand in
// for it to see another file system (EXDEV) or a refusal.
using RenameFolder = std::function<std::error_code(const std::filesystem::path& from, const std::filesystem::path& to)>;
std::error_code rename_folder(const std::filesystem::path& from, const std::filesystem::path& to);

enum class FolderMoveResult { NothingToMove, Moved, Failed };

struct FolderMove {
  FolderMoveResult result = FolderMoveResult::NothingToMove;
  std::string reason{};  // why it failed, as the system says it
};

// Moves the folder `from` to `to` when `from` is a folder and nothing is at
// `to`: a rename on one file system; across two, a copy beside `to` that is
// renamed into place whole, and only then the removal of `from`. Nothing
// present at `to` is ever overwritten. A failure leaves `from` as it was and
// nothing at `to`.
FolderMove move_folder_once(const std::filesystem::path& from, const std::filesystem::path& to,
                            const RenameFolder& rename = rename_folder);

// The folders a run uses after the one-time move from the layout older
// Linux builds used (`old`, macOS's) to this one's (`fresh`), and the line
// that says what happened: "" when nothing was there to move. The support
// folder and the cache move each on their own; one that could not be moved
// is used where it is for this run, and tried again at the next start.
struct SettledLocations {
  Locations used;
  std::string said;
};
SettledLocations move_old_folders(const Locations& fresh, const Locations& old,
                                  const RenameFolder& rename = rename_folder);

// The folders this run uses, from the process's home and XDG variables. On
// Linux, a home that still has the folders older builds kept under ~/Library
// has them moved over first, once, and the move said in one line on
// standard output. Main thread, before anything uses the folders.
Locations start_locations(const std::filesystem::path& project_root);

}  // namespace quorvane
