#pragma once
#include <filesystem>
#include <optional>
#include <string_view>

namespace quorvane {

// The downloader engine: the executable that every look-up and download runs.
std::optional<std::filesystem::path> locate_engine(std::string_view path_variable);

// The ffmpeg locator: an ffmpeg executable of the system, used when the
// application ships none in its own bin folder.
std::optional<std::filesystem::path> locate_ffmpeg(std::string_view path_variable);

// The first regular file in `bin_folder`, in listing order, whose name begins
// with "ffmpeg".
std::optional<std::filesystem::path> find_shipped_ffmpeg(const std::filesystem::path& bin_folder);

struct RuntimeComponents {
  std::filesystem::path engine;
  std::optional<std::filesystem::path> ffmpeg;  // from the locator, when it found one
};

// The start-up check: the engine must be present, and ffmpeg either shipped in
// `bin_folder` or found by the locator.
std::optional<RuntimeComponents> find_runtime_components(const std::filesystem::path& bin_folder,
                                                         std::string_view path_variable);

}  // namespace quorvane
