#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine_update/zip_unpack.h"

namespace quorvane {

// How a release file of the engine is run.
enum class ReleaseForm {
  SelfContained,  // a zip of a folder with its own Python: "<name>.zip" holds the program "<name>"
  PythonZip,      // "yt-dlp", the one-file zip that python3 runs: kept unpacked, so Python keeps its byte code
  SingleFile,     // any other file: run as it is
};

// The form of the release file `file`, published as `asset`.
ReleaseForm release_form(std::string_view asset, const std::filesystem::path& file);

// The release file for the system Quorvane was built for: the self-contained
// build where the engine publishes one, the one-file zip elsewhere.
std::string default_release_asset();

// A release made ready in a folder of its own, before it is put in place.
struct PreparedEngine {
  ReleaseForm form = ReleaseForm::SingleFile;
  std::filesystem::path folder;
  std::string program;  // the name in `folder` that starts the engine, once in place
  // Asks the engine where it lies now; it is the program itself except for
  // a PythonZip ("python3" first, for the caller to find on PATH), whose
  // starter is written only once its folder is in place.
  std::vector<std::string> version_command;
};

// Makes the checked release file `fetched`, named `asset`, ready to run in
// `folder` (which must not exist yet; on the runtime folder's file system).
// Throws UnpackError when the file is not the archive its name says, or
// lacks what it must hold, and std::filesystem::filesystem_error.
PreparedEngine prepare_release(const std::filesystem::path& fetched, const std::string& asset,
                               const std::filesystem::path& folder, const UnpackLimits& limits = {});

// Once a PythonZip's folder is at `placed`: writes its starter there, which
// runs `python` (a full path) on the unpacked engine by its full path.
// Other forms need nothing.
void finish_placed_release(const PreparedEngine& prepared, const std::filesystem::path& placed,
                           const std::filesystem::path& python);

}  // namespace quorvane
