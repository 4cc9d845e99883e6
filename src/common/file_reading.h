#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace quorvane {

// The whole content of the file at `path`, or nothing when it cannot be
// opened or read (missing, a folder, no permission, a read error) or holds
// more than `max_bytes`.
std::optional<std::string> read_whole_file(const std::filesystem::path& path,
                                           std::size_t max_bytes = SIZE_MAX);

}  // namespace quorvane
