/*
 * Forks a child that takes the lock and then blocks. Two pipes join the processes: over one the
 * child reports that it has the lock, and by closing the other the parent lets it end.
 */
#include "support/lock_holder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>

#include "common/descriptors.h"

namespace quorvane::testing {

LockHolder::LockHolder(const std::filesystem::path& file) {
  // Made before the fork because the child must not allocate.
  const std::string path = file.string();
  int ready[2];
  int hold[2];
  if (open_pipe(ready, false) != 0) throw std::runtime_error("no pipe");
  if (open_pipe(hold, false) != 0) {
    ::close(ready[0]);
    ::close(ready[1]);
    throw std::runtime_error("no pipe");
  }
  pid_ = ::fork();
  if (pid_ == 0) {
    // Only async-signal-safe calls here: other threads of the test may hold
    // the allocator's locks at the moment of the fork.
    ::close(ready[0]);
    ::close(hold[1]);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0644);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
    if (::write(ready[1], "L", 1) != 1) ::_exit(1);
    char byte;
    // Returns 0 once no writing end is left; the child closed its own copy above, or it would wait
    // for itself.
    while (::read(hold[0], &byte, 1) < 0 && errno == EINTR) {
    }
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(hold[0]);
  hold_fd_ = hold[1];
  char byte = 0;
  ssize_t n;
  while ((n = ::read(ready[0], &byte, 1)) < 0 && errno == EINTR) {
  }
  ::close(ready[0]);
  // A child that fails exits without writing, so its end closes and n is 0.
  if (pid_ < 0 || n != 1) {
    release();
    throw std::runtime_error("could not lock " + path + " in another process");
  }
}

LockHolder::~LockHolder() { release(); }

void LockHolder::release() {
  // Closing comes before waitpid, which would otherwise block on a child still waiting for it.
  if (hold_fd_ >= 0) ::close(hold_fd_);
  hold_fd_ = -1;
  if (pid_ > 0) {
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  pid_ = -1;
}

}  // namespace quorvane::testing
