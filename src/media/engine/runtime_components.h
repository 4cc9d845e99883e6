#pragma once
#include <filesystem>
#include <optional>
#include <string_view>

namespace quorvane {

// The downloader engine: the executable that every look-up and download runs.
std::optional<std::filesystem::path> locate_engine(std::string_view path_variable);

// The ffmpeg handed to the engine: the first regular file in `bin_folder`, in
// listing order, whose name begins with "ffmpeg" (shipped with the
// application), else an ffmpeg executable of the system.
std::optional<std::filesystem::path> find_ffmpeg(const std::filesystem::path& bin_folder,
                                                 std::string_view path_variable);

struct RuntimeComponents {
  std::filesystem::path engine;
  std::filesystem::path ffmpeg;
};

// The start-up check: both must be present. A file-system look-up only.
std::optional<RuntimeComponents> find_runtime_components(const std::filesystem::path& bin_folder,
                                                         std::string_view path_variable);

}  // namespace quorvane
