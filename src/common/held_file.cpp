#include "common/held_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>

namespace quorvane {
namespace {

bool is_plain_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The folder's path with every link resolved, when it still names the folder
// held open as `folder_fd`.
std::optional<std::string> resolved_folder(const std::filesystem::path& folder, int folder_fd) {
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(folder.c_str(), nullptr), &std::free);
  struct stat named {}, held {};
  if (!resolved || ::stat(resolved.get(), &named) != 0 || ::fstat(folder_fd, &held) != 0 || !same_file(named, held)) {
    return std::nullopt;
  }
  return std::string(resolved.get());
}

}  // namespace

std::optional<HeldFile> HeldFile::open(const std::filesystem::path& folder, const std::string& name) {
  if (!is_plain_name(name)) return std::nullopt;
  const FileDescriptor folder_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder_fd.get() < 0) return std::nullopt;
  // No link followed, and a pipe or device planted under the name cannot
  // hold the open up.
  FileDescriptor file(::openat(folder_fd.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  struct stat info {};
  if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  const auto resolved = resolved_folder(folder, folder_fd.get());
  if (!resolved) return std::nullopt;
  HeldFile held(std::move(file), (*resolved == "/" ? "" : *resolved) + "/" + name);
  // The name may have been given to another file since the descriptor was opened.
  if (!held.still_named()) return std::nullopt;
  return held;
}

bool HeldFile::still_named() const {
  struct stat named {}, held {};
  return ::lstat(path_.c_str(), &named) == 0 && S_ISREG(named.st_mode) && ::fstat(file_.get(), &held) == 0 &&
         same_file(named, held);
}

}  // namespace quorvane
