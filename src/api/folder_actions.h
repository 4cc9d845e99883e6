#pragma once
#include <filesystem>

#include "common/json_text.h"

namespace quorvane {

// Creates `folder` when missing and shows it in the file manager. Throws
// std::system_error when it cannot be created, FailureError when this
// computer has no program to show it.
void open_download_folder(const std::filesystem::path& folder);

// Shows the finished file `filename` (a JSON value from the request) in
// `folder`, selected. Anything but the name of a regular file directly inside
// the folder, links resolved, is refused with FailureError
// (sentences::FINISHED_FILE_NOT_FOUND); the folder is never created here.
void reveal_finished_file(const std::filesystem::path& folder, const Json& filename);

}  // namespace quorvane
