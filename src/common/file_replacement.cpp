#include "common/file_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <system_error>

#include "common/file_descriptor.h"

namespace quorvane {
namespace {

[[noreturn]] void fail(const std::string& what, int error = errno) {
  throw std::system_error(error, std::generic_category(), what);
}

void write_all(int fd, std::string_view text, const std::filesystem::path& file) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("cannot write " + file.string());
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

void replace_file(const std::filesystem::path& temporary, const std::filesystem::path& target,
                  std::string_view text) {
  // A leftover of a save cut short goes; created afresh, nothing standing
  // there (a FIFO, a link) is opened or followed.
  ::unlink(temporary.c_str());
  FileDescriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (fd.get() < 0) fail("cannot create " + temporary.string());
  try {
    write_all(fd.get(), text, temporary);
    if (::fsync(fd.get()) != 0) fail("cannot flush " + temporary.string());
    if (fd.close() != 0) fail("cannot write " + temporary.string());
    if (::rename(temporary.c_str(), target.c_str()) != 0) fail("cannot replace " + target.string());
  } catch (...) {
    ::unlink(temporary.c_str());  // a half-written file helps nobody
    throw;
  }
  const FileDescriptor folder(::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() >= 0) ::fsync(folder.get());  // the rename is done; this only hastens it to disk
}

std::filesystem::path keep_damaged_file(const std::filesystem::path& file) {
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
      std::chrono::system_clock::now().time_since_epoch());
  const std::string stem =
      (file.parent_path() / (file.stem().string() + ".damaged-" + std::to_string(now.count()))).string();
  const std::string extension = file.extension().string();
  std::string aside = stem + extension;
  struct stat info {};
  for (int n = 1; ::lstat(aside.c_str(), &info) == 0; ++n) aside = stem + "-" + std::to_string(n) + extension;
  if (::rename(file.c_str(), aside.c_str()) != 0) fail("cannot keep the damaged " + file.string());
  return aside;
}

}  // namespace quorvane
