#include "history/history_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <system_error>

#include "common/file_descriptor.h"
#include "common/file_reading.h"
#include "common/utf8.h"

namespace quorvane {
namespace {

// File times may be whole seconds and trail the clock a little: a file last
// changed this long before it is read shows any later change in its times.
constexpr std::time_t SETTLED_AFTER_SECONDS = 2;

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

HistoryFileIdentity identify_history_file(const std::filesystem::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return {.error = errno};
  return {.device = static_cast<unsigned long long>(info.st_dev),
          .inode = static_cast<unsigned long long>(info.st_ino),
          .size = static_cast<long long>(info.st_size),
          .modified = static_cast<long long>(info.st_mtime),
          .changed = static_cast<long long>(info.st_ctime)};
}

LoadedHistory load_history_file(const std::filesystem::path& file) {
  const std::time_t now = std::time(nullptr);
  LoadedHistory loaded{.identity = identify_history_file(file)};
  const HistoryFileIdentity& identity = loaded.identity;
  loaded.settled = identity.error != 0 ||
                   std::max(identity.modified, identity.changed) + SETTLED_AFTER_SECONDS < now;
  // Every way the file can be missing or damaged reads as an empty history:
  // the history is a convenience, and a bad file must not stop downloads.
  struct stat link {};
  // Missing, and no link to a missing file stands in its place either.
  if (identity.error == ENOENT && ::lstat(file.c_str(), &link) != 0) return loaded;
  loaded.damaged = true;
  const auto bytes = read_whole_file(file, MAX_HISTORY_FILE_BYTES);
  if (!bytes || !is_valid_utf8(*bytes)) return loaded;
  Json value = parse_json_strict(*bytes);
  if (!value.is_array()) return loaded;
  loaded.damaged = false;
  loaded.items.reserve(value.size());
  for (Json& element : value) loaded.items.push_back(history_item_from_json(std::move(element)));
  return loaded;
}

void keep_damaged_file(const std::filesystem::path& file) {
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
      std::chrono::system_clock::now().time_since_epoch());
  const std::string stem = (file.parent_path() / ("history.damaged-" + std::to_string(now.count()))).string();
  std::string aside = stem + ".json";
  struct stat info {};
  for (int n = 1; ::lstat(aside.c_str(), &info) == 0; ++n) aside = stem + "-" + std::to_string(n) + ".json";
  if (::rename(file.c_str(), aside.c_str()) != 0) fail("cannot keep the damaged " + file.string());
}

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

}  // namespace quorvane
