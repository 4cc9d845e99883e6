#pragma once
#include <filesystem>
#include <functional>
#include <string>

namespace quorvane {

// Quorvane's own engine in its runtime folder: `yt-dlp` there is a link to
// the program in versions/<version>/, replaced by an atomic rename, so that an engine
// already running keeps its files and the next start finds the new one. The
// engine it replaced stays as `yt-dlp.previous`.
std::filesystem::path runtime_engine_path(const std::filesystem::path& runtime_folder);

// Puts a release made ready in `prepared` (a folder on the runtime folder's
// file system, whose `program` starts the engine) in place as `version`: the
// folder becomes versions/<version>, `placed` runs with its new path, and
// only then does the engine's path lead to it. Versions older than the one
// it replaces are forgotten. Returns the folder's new path. Throws
// std::filesystem::filesystem_error when it cannot; the engine in place then
// stays as it was.
std::filesystem::path install_runtime_folder(
    const std::filesystem::path& runtime_folder, const std::filesystem::path& prepared, const std::string& program,
    const std::string& version, const std::function<void(const std::filesystem::path& placed)>& placed = {});

// Beside each installed release: the sum of the release file it came from,
// so that a check learns the channel has nothing newer without fetching it.
inline constexpr const char* RELEASE_SUM_FILE = ".release-sha256";

// Records `sum` in the release made ready in `prepared`. Throws
// std::filesystem::filesystem_error when the release already holds a file of
// that name (it never comes from the release itself).
void record_release_sum(const std::filesystem::path& prepared, const std::string& sum);

// The sum recorded beside the release the engine's path leads to; "" when none.
std::string installed_release_sum(const std::filesystem::path& runtime_folder);

}  // namespace quorvane
