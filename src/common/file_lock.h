#pragma once
#include <chrono>
#include <filesystem>

namespace quorvane {

// An exclusive advisory lock (flock) on the file at `path`, created when
// missing, held for as long as the object lives. It is shared with every
// process that locks the same file, this one included through another
// FileLock. Waits for another holder only until `deadline`, then throws
// std::system_error (std::errc::timed_out); also throws when the file cannot
// be opened or locked.
class FileLock {
 public:
  FileLock(const std::filesystem::path& path, std::chrono::steady_clock::time_point deadline);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_;  // closing it releases the lock
};

}  // namespace quorvane
