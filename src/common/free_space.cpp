#include "common/free_space.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>

namespace quorvane {

std::optional<FreeSpace> free_space_of(const std::filesystem::path& folder) {
  std::filesystem::path at = folder;
  for (;;) {
    struct stat status {};
    if (::stat(at.c_str(), &status) == 0) {
      struct statvfs room {};
      if (::statvfs(at.c_str(), &room) != 0) return std::nullopt;
      // The blocks left to programs without privileges: root's reserve is not theirs.
      return FreeSpace{.device = static_cast<std::uintmax_t>(status.st_dev),
                       .free_bytes = static_cast<std::uintmax_t>(room.f_bavail) * room.f_frsize};
    }
    if (errno != ENOENT && errno != ENOTDIR) return std::nullopt;
    if (!at.has_relative_path()) return std::nullopt;  // not even the root
    at = at.parent_path();
  }
}

}  // namespace quorvane
