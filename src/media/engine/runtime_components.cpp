#include "media/engine/runtime_components.h"

#include <system_error>

#include "common/executable_search.h"

namespace quorvane {
namespace {

std::optional<std::filesystem::path> find_shipped_ffmpeg(const std::filesystem::path& bin_folder) {
  std::error_code error;
  std::filesystem::directory_iterator entries(bin_folder, error);
  for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    const auto& entry = *entries;
    std::error_code type_error;
    if (entry.path().filename().string().starts_with("ffmpeg") && entry.is_regular_file(type_error)) {
      return entry.path();
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> locate_engine(std::string_view path_variable) {
  return find_executable("yt-dlp", path_variable);
}

std::optional<std::filesystem::path> find_ffmpeg(const std::filesystem::path& bin_folder,
                                                 std::string_view path_variable) {
  if (auto shipped = find_shipped_ffmpeg(bin_folder)) return shipped;
  return find_executable("ffmpeg", path_variable);
}

std::optional<RuntimeComponents> find_runtime_components(const std::filesystem::path& bin_folder,
                                                         std::string_view path_variable) {
  auto ffmpeg = find_ffmpeg(bin_folder, path_variable);
  if (!ffmpeg) return std::nullopt;
  auto engine = locate_engine(path_variable);
  if (!engine) return std::nullopt;
  return RuntimeComponents{std::move(*engine), std::move(*ffmpeg)};
}

}  // namespace quorvane
