#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace quorvane {

// The whole content of the regular file at `path`, or nothing when it cannot
// be opened or read (missing, no permission, a read error), is anything but
// a regular file (a folder, a FIFO, a device), or holds more than
// `max_bytes`. Never waits for a writer: a FIFO is opened without blocking
// and then refused.
std::optional<std::string> read_whole_file(const std::filesystem::path& path,
                                           std::size_t max_bytes = SIZE_MAX);

}  // namespace quorvane
