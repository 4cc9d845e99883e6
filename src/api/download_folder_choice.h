#pragma once
#include <filesystem>
#include <optional>

#include "common/json_text.h"
#include "common/locations.h"
#include "settings/settings_file.h"

namespace quorvane {

// Longer paths are refused before the file system is asked about them.
inline constexpr std::size_t MAX_FOLDER_PATH_BYTES = 4096;

// Where finished downloads go now: the chosen folder, else the default one.
std::filesystem::path current_download_folder(const Settings& settings, const Locations& where);

// `value` (a request's "folder") checked as the new download folder. Nothing
// for the default: empty text, null, or the default folder itself. Otherwise
// an absolute path, normalised, that names an existing folder Quorvane can
// write to, tried for real by creating and removing a file in it, and whose
// path below the home folder holds no "$" (the engine would expand it).
// Throws FailureError with the sentence that says what is wrong.
std::optional<std::filesystem::path> checked_download_folder(const Json& value, const Locations& where);

}  // namespace quorvane
