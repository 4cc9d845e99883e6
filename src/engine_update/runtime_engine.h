#pragma once
#include <filesystem>
#include <string>

namespace quorvane {

// Quorvane's own engine in its runtime folder: `yt-dlp` there is a link to
// versions/<version>/yt-dlp, replaced by an atomic rename, so that an engine
// already running keeps its files and the next start finds the new one. The
// engine it replaced stays as `yt-dlp.previous`.
std::filesystem::path runtime_engine_path(const std::filesystem::path& runtime_folder);

// Puts `fetched` (a checked release file, on the runtime folder's file
// system) in place as `version`, and forgets versions older than the one it
// replaces. Throws std::filesystem::filesystem_error when it cannot; the
// engine in place then stays as it was.
void install_runtime_engine(const std::filesystem::path& runtime_folder, const std::filesystem::path& fetched,
                            const std::string& version);

}  // namespace quorvane
