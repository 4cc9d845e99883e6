#pragma once
#include <sys/types.h>

#include <filesystem>

namespace quorvane::testing {

// Another process that holds an exclusive flock on a file, as a second
// Quorvane saving its history (or one stuck while saving) would.
class LockHolder {
 public:
  // Returns once the lock is held; throws when the process cannot take it.
  explicit LockHolder(const std::filesystem::path& file);
  // Lets go, as release() does.
  ~LockHolder();
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  // Ends the process, and with it the lock. Idempotent.
  void release();

 private:
  pid_t pid_ = -1;
  int hold_fd_ = -1;  // the process holds on until this closes
};

}  // namespace quorvane::testing
