#pragma once
#include <filesystem>
#include <optional>
#include <vector>

#include "common/json_text.h"
#include "history/history_entry.h"

namespace quorvane {

// What opening a download folder does when the folder is missing: the
// default one is made; a chosen one that has gone is not made again (its
// disk may be away), and that is said.
enum class MissingFolder { Create, Refuse };

// Shows `folder` in the file manager, first creating it or refusing as
// `missing` says. Throws std::system_error when it cannot be created,
// FailureError when it is refused or this computer has no program to show it.
void open_download_folder(const std::filesystem::path& folder, MissingFolder missing = MissingFolder::Create);

// The folder a finished file named `filename` (a JSON value from the
// request) was saved in, as the history records it: the folder of the
// history entry with that name, `default_folder` for an entry that records
// none. Nothing when no entry has the name (a name never saved, one whose
// entry could not be saved, an item of an edited file that is no entry):
// only what Quorvane saved is shown or opened. Never a path from the request.
std::optional<std::filesystem::path> folder_of_finished_file(const std::vector<HistoryItem>& history,
                                                             const Json& filename,
                                                             const std::filesystem::path& default_folder);

// Shows the finished file `filename` (a JSON value from the request) in
// `folder`, selected. Anything but the name of a regular file directly inside
// the folder, reached without a link, is refused with FailureError
// (sentences::FINISHED_FILE_NOT_FOUND), and so is a file that another takes
// the place of before the file manager is started; the folder is never
// created here.
void reveal_finished_file(const std::filesystem::path& folder, const Json& filename);

// Opens the finished file `filename` in `folder` with its default
// application, after the same checks as reveal_finished_file.
void open_finished_file(const std::filesystem::path& folder, const Json& filename);

}  // namespace quorvane
