#include "engine/runtime_components.h"

#include <system_error>

#include "processes/executable_search.h"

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

std::optional<std::filesystem::path> find_ffmpeg(const std::filesystem::path& bin_folder,
                                                 const std::vector<std::string>& folders) {
  if (auto shipped = find_shipped_ffmpeg(bin_folder)) return shipped;
  return find_executable("ffmpeg", folders);
}

std::optional<RuntimeComponents> find_runtime_components(const std::filesystem::path& bin_folder,
                                                         const std::vector<std::string>& folders) {
  auto found = find_runtime_components_but_engine(bin_folder, folders);
  if (!found || found->engine.empty()) return std::nullopt;
  return found;
}

std::optional<RuntimeComponents> find_runtime_components_but_engine(const std::filesystem::path& bin_folder,
                                                                    const std::vector<std::string>& folders) {
  auto ffmpeg = find_ffmpeg(bin_folder, folders);
  if (!ffmpeg) return std::nullopt;
  return RuntimeComponents{.engine = find_executable("yt-dlp", folders).value_or(std::filesystem::path()),
                           .ffmpeg = std::move(*ffmpeg),
                           .deno = find_executable("deno", folders),
                           .node = find_executable("node", folders)};
}

}  // namespace quorvane
