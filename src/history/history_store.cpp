#include "history/history_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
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

// The history file's array. The caller holds the store's lock.
Json load(const std::filesystem::path& file) {
  // Every way the file can be missing or damaged reads as an empty history:
  // the history is a convenience, and a bad file must not stop downloads.
  const auto bytes = read_whole_file(file);
  if (!bytes || !is_valid_utf8(*bytes)) return Json::array();
  Json value = parse_json_strict(*bytes);
  return value.is_array() ? value : Json::array();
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

// Replaces `target` with `text`: written to `temporary`, flushed to disk,
// renamed over `target`, and the folder flushed, so that after a crash the
// file holds either the old or the new history, never an empty one.
void replace_file(const std::filesystem::path& temporary, const std::filesystem::path& target,
                  std::string_view text) {
  FileDescriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (fd.get() < 0) fail("cannot create " + temporary.string());
  write_all(fd.get(), text, temporary);
  if (::fsync(fd.get()) != 0) fail("cannot flush " + temporary.string());
  if (fd.close() != 0) fail("cannot write " + temporary.string());
  if (::rename(temporary.c_str(), target.c_str()) != 0) fail("cannot replace " + target.string());
  const FileDescriptor folder(::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() >= 0) ::fsync(folder.get());  // the rename is done; this only hastens it to disk
}

}  // namespace

Json HistoryStore::read_history() const {
  const std::lock_guard<std::mutex> hold(lock_);
  return load(file_);
}

void HistoryStore::save_history(const Json& entry) {
  const std::lock_guard<std::mutex> hold(lock_);
  const std::filesystem::path folder = file_.parent_path();
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) fail("cannot create " + folder.string(), error.value());

  const Json existing = load(file_);
  const Json& name = entry.contains("filename") ? entry["filename"] : Json();
  Json kept = Json::array();
  kept.push_back(entry);
  for (const Json& element : existing) {
    if (kept.size() == MAX_HISTORY_ENTRIES) break;
    const bool same_name = element.is_object() && element.contains("filename") &&
                           element["filename"].is_string() && element["filename"] == name;
    if (!same_name) kept.push_back(element);
  }
  replace_file(folder / "history.tmp", file_, to_json_text_indented(kept, 2));
}

}  // namespace quorvane
