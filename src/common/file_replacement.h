#pragma once
#include <filesystem>
#include <string_view>

namespace quorvane {

// Replaces `target` with `text`: written to `temporary` (whatever stood
// there is removed first), flushed to disk, renamed over `target`, and the
// folder flushed, so that after a crash the file holds either the old or the
// new text, never an empty one. `temporary` must be in the folder of
// `target`, for the rename to be atomic. Throws std::system_error on
// failure, leaving `target` as it was and no temporary file. The caller
// keeps other writers of `temporary` out.
void replace_file(const std::filesystem::path& temporary, const std::filesystem::path& target,
                  std::string_view text);

// Moves a damaged file (or whatever stands in its place, a folder or a FIFO)
// aside as "<stem>.damaged-<unix time><extension>" beside it, so that nothing
// of it is lost when a new one replaces it; returns where it went. Throws
// std::system_error when it cannot be moved.
std::filesystem::path keep_damaged_file(const std::filesystem::path& file);

}  // namespace quorvane
