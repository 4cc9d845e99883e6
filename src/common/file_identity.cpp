#include "common/file_identity.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

namespace quorvane {
namespace {

// File times may be whole seconds and trail the clock a little: a file last
// changed this long before it is read shows any later change in its times.
constexpr std::time_t SETTLED_AFTER_SECONDS = 2;

}  // namespace

FileIdentity identify_file(const std::filesystem::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return {.error = errno};
  return {.device = static_cast<unsigned long long>(info.st_dev),
          .inode = static_cast<unsigned long long>(info.st_ino),
          .size = static_cast<long long>(info.st_size),
          .modified = static_cast<long long>(info.st_mtime),
          .changed = static_cast<long long>(info.st_ctime)};
}

bool is_settled(const FileIdentity& identity, std::time_t now) {
  return identity.error != 0 || std::max(identity.modified, identity.changed) + SETTLED_AFTER_SECONDS < now;
}

}  // namespace quorvane
