#include "downloads/partial_sweep.h"

#include <algorithm>
#include <system_error>

namespace quorvane {

namespace fs = std::filesystem;

bool partial_file_stays(std::string_view name, fs::file_time_type::duration age,
                        const std::vector<std::string>& video_ids) {
  if (age >= PARTIAL_FILES_KEPT_FOR) return false;
  return std::any_of(video_ids.begin(), video_ids.end(), [&](const std::string& id) {
    return !id.empty() && name.find("[" + id + "]") != std::string_view::npos;
  });
}

std::size_t sweep_partial_files(const fs::path& folder, const std::vector<std::string>& video_ids,
                                fs::file_time_type now) {
  std::size_t removed = 0;
  std::error_code error;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    std::error_code entry_error;
    const fs::file_type type = entry->symlink_status(entry_error).type();
    if (entry_error || (type != fs::file_type::regular && type != fs::file_type::symlink)) continue;
    // A link's own time: what it points to is none of ours.
    const fs::file_time_type written = type == fs::file_type::symlink ? now : entry->last_write_time(entry_error);
    if (entry_error) continue;
    const auto age = written > now ? fs::file_time_type::duration::zero() : now - written;
    if (partial_file_stays(entry->path().filename().string(), age, video_ids)) continue;
    removed += fs::remove(entry->path(), entry_error) ? 1 : 0;
  }
  return removed;
}

}  // namespace quorvane
