#pragma once
#include <filesystem>

#include "common/json_text.h"

namespace quorvane {

// Creates `folder` when missing and shows it in the file manager. Throws
// std::system_error when it cannot be created or shown.
void open_download_folder(const std::filesystem::path& folder);

// Shows the finished file `filename` (a JSON value from the request) in
// `folder`, selected. Anything but the name of a regular file directly inside
// the folder, links resolved, is refused with ValidationError "The finished
// file could not be found."; the folder is never created here.
void reveal_finished_file(const std::filesystem::path& folder, const Json& filename);

}  // namespace quorvane
