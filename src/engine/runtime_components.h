#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quorvane {

// The ffmpeg handed to the engine: the first regular file in `bin_folder`, in
// listing order, whose name begins with "ffmpeg" (shipped with the
// application), else the first ffmpeg executable in `folders`.
std::optional<std::filesystem::path> find_ffmpeg(const std::filesystem::path& bin_folder,
                                                 const std::vector<std::string>& folders);

// What every engine run uses, found once at start as absolute paths.
struct RuntimeComponents {
  std::filesystem::path engine;
  std::filesystem::path ffmpeg;
  // JavaScript runtimes the engine may use for YouTube's challenges; whether
  // their versions suffice is learnt later, off the path to the first answer.
  std::optional<std::filesystem::path> deno{};
  std::optional<std::filesystem::path> node{};
};

// The start-up check: the engine ("yt-dlp") and ffmpeg must be present, each
// found in `folders` in order (ffmpeg shipped in `bin_folder` first). A
// file-system look-up only: nothing is run.
std::optional<RuntimeComponents> find_runtime_components(const std::filesystem::path& bin_folder,
                                                         const std::vector<std::string>& folders);

// The same check for a copy that fetches its own engine: only ffmpeg must be
// present, and `engine` is empty when no engine was found.
std::optional<RuntimeComponents> find_runtime_components_but_engine(const std::filesystem::path& bin_folder,
                                                                    const std::vector<std::string>& folders);

}  // namespace quorvane
