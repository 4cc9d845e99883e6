#include "history/history_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>

#include "common/file_reading.h"
#include "common/utf8.h"

namespace quorvane {
namespace {

[[noreturn]] void fail(const std::string& what, int error = errno) {
  throw std::system_error(error, std::generic_category(), what);
}

// A descriptor that closes itself.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  // Closes now, reporting the error that a deferred write may surface here.
  int close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

struct LoadedHistory {
  Json entries = Json::array();
  bool damaged = false;  // the file is there but cannot be read as a history
};

// The history file's array. The caller holds the store's lock.
LoadedHistory load(const std::filesystem::path& file) {
  // Every way the file can be missing or damaged reads as an empty history:
  // the history is a convenience, and a bad file must not stop downloads.
  struct stat info {};
  if (::lstat(file.c_str(), &info) != 0 && errno == ENOENT) return {};
  const auto bytes = read_whole_file(file, MAX_HISTORY_FILE_BYTES);
  if (!bytes || !is_valid_utf8(*bytes)) return {.damaged = true};
  Json value = parse_json_strict(*bytes);
  if (!value.is_array()) return {.damaged = true};
  return {.entries = std::move(value)};
}

// Moves a damaged history file (or whatever stands in its place) aside as
// history.damaged-<unix time>.json, so that nothing of it is lost.
void keep_damaged_file(const std::filesystem::path& file) {
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
      std::chrono::system_clock::now().time_since_epoch());
  const std::string stem = (file.parent_path() / ("history.damaged-" + std::to_string(now.count()))).string();
  std::string aside = stem + ".json";
  struct stat info {};
  for (int n = 1; ::lstat(aside.c_str(), &info) == 0; ++n) aside = stem + "-" + std::to_string(n) + ".json";
  if (::rename(file.c_str(), aside.c_str()) != 0) fail("cannot keep the damaged " + file.string());
}

// An exclusive advisory lock on `path` for as long as it lives, shared with
// every other Quorvane process using the same support folder.
class FileLock {
 public:
  explicit FileLock(const std::filesystem::path& path)
      : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    if (fd_.get() < 0) fail("cannot open " + path.string());
    while (::flock(fd_.get(), LOCK_EX) != 0) {
      if (errno != EINTR) fail("cannot lock " + path.string());
    }
  }

 private:
  FileDescriptor fd_;  // closing it releases the lock
};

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

// Replaces `target` with `text`: written to `temporary`, flushed to disk,
// renamed over `target`, and the folder flushed, so that after a crash the
// file holds either the old or the new history, never an empty one.
void replace_file(const std::filesystem::path& temporary, const std::filesystem::path& target,
                  std::string_view text) {
  FileDescriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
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

}  // namespace

Json HistoryStore::read_history() const {
  const std::lock_guard<std::mutex> hold(lock_);
  Json entries = load(file_).entries;
  if (entries.size() > MAX_HISTORY_ENTRIES) entries.erase(entries.begin() + MAX_HISTORY_ENTRIES, entries.end());
  return entries;
}

void HistoryStore::save_history(const Json& entry) {
  const std::lock_guard<std::mutex> hold(lock_);
  const std::filesystem::path folder = file_.parent_path();
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) fail("cannot create " + folder.string(), error.value());

  const FileLock other_processes(folder / "history.lock");
  const LoadedHistory existing = load(file_);
  if (existing.damaged) keep_damaged_file(file_);
  const Json& name = entry.contains("filename") ? entry["filename"] : Json();
  Json kept = Json::array();
  kept.push_back(entry);
  for (const Json& element : existing.entries) {
    if (kept.size() == MAX_HISTORY_ENTRIES) break;
    const bool same_name = element.is_object() && element.contains("filename") &&
                           element["filename"].is_string() && element["filename"] == name;
    if (!same_name) kept.push_back(element);
  }
  replace_file(folder / "history.tmp", file_, to_json_text_indented(kept, 2));
}

}  // namespace quorvane
