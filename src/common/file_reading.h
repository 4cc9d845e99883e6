#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace quorvane {

// The whole content of the file at `path`, or nothing when it cannot be
// opened or read (missing, a folder, no permission, a read error).
std::optional<std::string> read_whole_file(const std::filesystem::path& path);

}  // namespace quorvane
