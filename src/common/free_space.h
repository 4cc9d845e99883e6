#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

namespace quorvane {

// The room on the file system that holds a folder.
struct FreeSpace {
  std::uintmax_t device = 0;      // which file system: folders on the same one share their room
  std::uintmax_t free_bytes = 0;  // what a program without privileges may still write
};

// The room of the file system holding `folder`, or its nearest ancestor that
// exists (a download folder is made as its first download starts). Nothing
// when it cannot be read. Any thread.
std::optional<FreeSpace> free_space_of(const std::filesystem::path& folder);

// Reads a folder's room: free_space_of, or a test's own figures.
using FreeSpaceReader = std::function<std::optional<FreeSpace>(const std::filesystem::path& folder)>;

}  // namespace quorvane
